#pragma once

#include "startup/components.h"
#include "platform/browser_proxy.h"

#include <functional>

namespace ardvion::directory {

// The server-directory client: asks the directory for the connections on offer
// through the connection dialog, lets the user choose one when there are
// several, and gives back its caption and paths.
class TPathLoader : public startup::PathLoader {
public:
    // Where the proxy import looks; the system and the browsers unless a test says otherwise.
    using ProxyDetection = std::function<platform::BrowserProxies()>;
    explicit TPathLoader(ProxyDetection detectProxies = platform::DetectBrowserProxies);

    // True when a connection was chosen: BasePath, Paths and MenuCaption are
    // set, and Proxy holds the settings that worked. False when the user gave
    // up (ErrorMessage then holds the last failure shown, if any) or when the
    // answer names no connection to use.
    bool Execute(startup::PathLoaderProperties& properties) override;

private:
    ProxyDetection m_detectProxies;
};

} // namespace ardvion::directory
