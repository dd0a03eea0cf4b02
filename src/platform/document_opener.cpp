#include "platform/document_opener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace ardvion::platform {

namespace {

class DesktopOpener : public DocumentOpener {
public:
    void Open(const std::filesystem::path& file) override
    {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
};

DocumentOpener* installed = nullptr;

}  // namespace

DocumentOpener& Documents()
{
    static DesktopOpener desktop;
    return installed ? *installed : desktop;
}

void InstallDocumentOpener(DocumentOpener* opener)
{
    installed = opener;
}

}  // namespace ardvion::platform
