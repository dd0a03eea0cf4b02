#pragma once

// moc cannot parse the C++20 standard headers behind these; it needs none of them.
#ifndef Q_MOC_RUN
#include "core/reference_data.h"
#include "entry/client_choice.h"
#endif

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace ardvion::entry {

// "Идентификация клиента": before a buy block is formed, a trader acting for
// clients chooses the client, its branch and the finance source.
class TFAddClientCode : public QDialog {
    Q_OBJECT
public:
    explicit TFAddClientCode(const core::ReferenceData& data, QWidget* parent = nullptr);

    // Fills the dialog from the dictionaries: every client (the only one
    // preselected and its box disabled), the chosen client's branches, the
    // finance sources with the first preselected.
    void Fill();
    // Rebuilds the branch list for the chosen client.
    void cbClientChange();

    // The choices; empty when none is made (no branch when the client has none).
    std::string ClientCode() const;
    std::string BranchId() const;
    std::string FinanceSourceId() const;

private:
    const core::ReferenceData& m_data;
    // What the lists were filled with, so a dictionary reloaded meanwhile
    // cannot shift a choice onto another entry.
    std::vector<core::Client> m_clients;
    std::vector<core::FinanceSource> m_financeSources;
    BranchItems m_branches;
    QComboBox* m_cbClient = nullptr;
    QComboBox* m_cbBranch = nullptr;
    QComboBox* m_cbFinanceSource = nullptr;
    QLineEdit* m_edClientCode = nullptr;
};

}  // namespace ardvion::entry
