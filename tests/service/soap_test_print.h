#pragma once

#include "service/soap_value.h"

#include <ostream>

namespace ardvion::service {

// Readable type names in test failure messages.
inline void PrintTo(const QName& name, std::ostream* out)
{
    *out << '{' << name.ns << '}' << name.name;
}

}  // namespace ardvion::service
