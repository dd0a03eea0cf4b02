/*
 * Installs Qt's Russian base texts, loaded from Qt's translations directory, on the given
 * application.
 */
#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ardvion::platform {

bool InstallRussianQtTexts(QCoreApplication& application)
{
    // Parented to the application, so a loaded translator lives as long as the application does.
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace ardvion::platform
