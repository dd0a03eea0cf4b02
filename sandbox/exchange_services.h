#pragma once

#include "sandbox/soap_dispatcher.h"

#include <string>
#include <string_view>
#include <vector>

namespace ardvion::sandbox {

class Engine;

// The fault text of a trading call whose session key is missing or unknown: it
// contains "регистр", which the terminal counts as a lost registration.
inline constexpr std::string_view NotRegisteredText = "Вы не зарегистрированы в системе";

// The five services of the exchange (server directory, update, login, notices,
// trading) on their paths, answering from the engine. baseUrl
// ("http://127.0.0.1:8080") stands for "{BASE}" in the directory's paths and in the
// download link.
std::vector<SoapInterface> ExchangeInterfaces(Engine& engine, std::string baseUrl);

}  // namespace ardvion::sandbox
