#pragma once

#include <filesystem>

namespace ardvion::platform {

// Shows a written document in the desktop's default program for its type.
// Windows open documents through this interface so that tests can record them.
class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    virtual void Open(const std::filesystem::path& file) = 0;
};

// The opener in use: the desktop's (xdg-open) unless a test installed another.
DocumentOpener& Documents();
// Installs `opener` (not owned) in place of the desktop's; nullptr restores it.
void InstallDocumentOpener(DocumentOpener* opener);

}  // namespace ardvion::platform
