#pragma once

#include "platform/document_opener.h"

#include <filesystem>
#include <vector>

namespace ardvion::test_support {

// Stands in for the desktop's default program: records every document opened.
// Installed for its lifetime.
class RecordedDocuments : public platform::DocumentOpener {
public:
    std::vector<std::filesystem::path> opened;

    RecordedDocuments() { platform::InstallDocumentOpener(this); }
    ~RecordedDocuments() override { platform::InstallDocumentOpener(nullptr); }
    void Open(const std::filesystem::path& file) override { opened.push_back(file); }
};

}  // namespace ardvion::test_support
