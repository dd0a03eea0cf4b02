/*
 * Runs the directory request through the connection dialog and turns its answer into the caller's
 * properties. The dialog gets its setup from the properties and the freshly detected proxies. On
 * success it hands back the menu text, the paths text and the proxy settings that worked. The menu
 * text is split into lines; when there are two or more, the menu dialog asks which one to use.
 * TakeConnection then picks that connection's caption, paths and base path out of the answer.
 */
#include "directory/path_loader.h"

#include "directory/directory_reply.h"
#include "directory/endpoints.h"
#include "directory/path_loader_connection.h"
#include "directory/path_loader_menu.h"

namespace ardvion::directory {

TPathLoader::TPathLoader(ProxyDetection detectProxies) : m_detectProxies(std::move(detectProxies)) {}

bool TPathLoader::Execute(startup::PathLoaderProperties& properties)
{
    // Cleared first so that a false return never leaves values from an earlier run in the
    // properties.
    properties.Paths.clear();
    properties.MenuCaption.clear();
    properties.BasePath.clear();
    properties.ErrorMessage.clear();

    TfmPathLoaderConnection::Input input;
    input.Setup.Caption = properties.Caption;
    input.Setup.Endpoints = EndpointsFor(properties.URLType, properties.PathLoaderURL);
    input.Setup.ConnectionDelay = properties.ConnectionDelay;
    input.Setup.AllowSetProxy = properties.AllowSetProxy;
    input.Setup.SoftwareID = properties.SoftwareID;
    input.Setup.MenuID = properties.MenuID;
    input.Proxy = properties.Proxy;
    input.CAFile = properties.CAFile;
    // Detection runs on every Execute through the injected function, so the proxy menu shows the
    // settings as they are now.
    input.Proxies = m_detectProxies();

    std::string menu, paths;
    {
        // The dialog lives only in this block, so it is destroyed before the menu shows; its
        // destructor stops any attempt still running.
        TfmPathLoaderConnection dialog(std::move(input));
        if (!dialog.Execute()) {
            properties.ErrorMessage = dialog.ErrorMessage();
            return false;
        }
        menu = dialog.MenuList();
        paths = dialog.PathList();
        properties.Proxy = dialog.Proxy();
    }

    const std::vector<std::string> menuLines = SplitReplyLines(menu);
    // With zero or one menu line no choice is asked and index 0 is used; with two or more it is
    // the user's choice, or -1 when the menu was closed without one.
    int index = 0;
    if (menuLines.size() >= 2)
        index = TfmPathLoaderMenu(properties.Caption, menuLines).Choose();
    const std::optional<Connection> connection = TakeConnection(menu, paths, index);
    // A failure here leaves ErrorMessage empty: only a failure the connection dialog showed is
    // reported.
    if (!connection)
        return false;
    properties.MenuCaption = connection->MenuCaption;
    properties.Paths = connection->Paths;
    properties.BasePath = connection->BasePath;
    return true;
}

} // namespace ardvion::directory
