// ardvion: the trader's terminal.

#include "app/startup.h"
#include "app/terminal_environment.h"
#include "platform/browser_proxy.h"
#include "platform/paths.h"
#include "platform/qt_translations.h"
#include "platform/terminal_style.h"
#include "state/session_values.h"

#include "core/version.h"

#include <QApplication>
#include <QIcon>

namespace {

// Help text for --help; it names the command-line options and two ini files: the program-wide one
// beside the executable and the per-user one under the home folder.
constexpr const char* Usage =
    "ardvion — терминал биржевых торгов металлопродукцией.\n"
    "\n"
    "  ardvion              запускает терминал: подключение к бирже, проверка версии, вход\n"
    "  ardvion --version    печатает версию программы\n"
    "  ardvion --help       печатает эту справку\n"
    "\n"
    "Настройки подключения: ardvion.ini рядом с программой (справочник путей, прокси);\n"
    "настройки пользователя: ~/.config/VELT/ardvion/ardvion.ini.\n";

}  // namespace

int main(int argc, char** argv)
{
    // When the version or help has been answered, the run ends with status 0 before any
    // QApplication is constructed.
    if (ardvion::core::AnswerVersionOrHelp(argc, argv, "ardvion", Usage))
        return 0;
    QApplication application(argc, argv);
    application.setApplicationName("ardvion");
    // Ties the windows to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName("org.ardvion.Ardvion");
    QApplication::setWindowIcon(QIcon::fromTheme("ardvion"));
    // QApplication takes ownership of the style, so this raw new is not leaked.
    QApplication::setStyle(new ardvion::platform::TerminalStyle);
    ardvion::platform::InstallRussianQtTexts(application);
    ardvion::platform::AdoptDesktopProxy();

    // Declared before environment and startup, which both take it, so it is destroyed after them.
    ardvion::state::SessionValues session;
    ardvion::app::TerminalEnvironment environment(session);
    const auto executable = ardvion::platform::ExecutablePath();
    ardvion::app::TClientDataModule startup(environment, session,
                                          {executable, ardvion::platform::ProgramSettingsFile(executable),
                                           ardvion::platform::ApplicationDataFolder()});
    // Environment is attached to startup before DataModuleCreate runs it.
    environment.Follow(startup);
    // A false result exits with status 1 without starting the event loop.
    if (!startup.DataModuleCreate())
        return 1;  // the user has been told why
    return application.exec();
}
