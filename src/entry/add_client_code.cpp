/*
 * Lets a trader pick a client, that client's branch and a finance source. The lists are copies of
 * the reference data taken when the dialog is filled. Fill has to run before the dialog is shown,
 * and it snapshots the lists. cbClientChange rebuilds the branches whenever the client changes.
 * Each getter looks the current combo index up in those snapshots.
 */
#include "entry/add_client_code.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ardvion::entry {

namespace {

// Not editable, so a box holds either a listed entry or no choice, and its index is all a getter
// needs.
QComboBox* PickList(const char* name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(false);
    return box;
}

// The entry an item stands for; nullptr while none is chosen.
template <class Entry> const Entry* Chosen(const std::vector<Entry>& entries, int item)
{
    // Rejects -1, the index of a box with nothing chosen, and anything past the end: with three
    // entries, item 3 also gives nullptr.
    if (item < 0 || item >= static_cast<int>(entries.size()))
        return nullptr;
    return &entries[static_cast<std::size_t>(item)];
}

}  // namespace

TFAddClientCode::TFAddClientCode(const core::ReferenceData& data, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_data(data)
{
    setObjectName("TFAddClientCode");
    setWindowTitle(QStringLiteral("Идентификация клиента"));

    auto* grid = new QGridLayout;
    m_cbClient = PickList("cbClient", this);
    m_cbBranch = PickList("cbBranch", this);
    m_cbFinanceSource = PickList("cbFinanceSource", this);
    grid->addWidget(new QLabel(QStringLiteral("Код клиента"), this), 0, 0);
    grid->addWidget(m_cbClient, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Структ.подразделение"), this), 1, 0);
    grid->addWidget(m_cbBranch, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Источник финансирования"), this), 2, 0);
    grid->addWidget(m_cbFinanceSource, 2, 1);
    grid->setColumnStretch(1, 1);

    m_edClientCode = new QLineEdit(this);
    m_edClientCode->setObjectName("edClientCode");
    m_edClientCode->hide();

    auto* enter = new QPushButton(QStringLiteral("Ввод"), this);
    enter->setObjectName("RzBitBtn3");
    enter->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена подачи блока"), this);
    cancel->setObjectName("RzBitBtn1");
    connect(enter, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(enter);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setFixedSize(527, 131);

    // Any client change, by the user or by code, rebuilds the branch list.
    connect(m_cbClient, &QComboBox::currentIndexChanged, this, [this] { cbClientChange(); });
}

void TFAddClientCode::Fill()
{
    {
        // The blocker keeps clearing and refilling from firing cbClientChange at each intermediate
        // index. It is called once below with the final choice.
        const QSignalBlocker quiet(m_cbClient);
        m_clients = m_data.Clients;
        m_cbClient->clear();
        for (const core::Client& client : m_clients)
            m_cbClient->addItem(QString::fromStdString(ClientItemText(client)));
        // A single client is chosen and locked. With none or several, nothing is chosen and the
        // box stays enabled, so the branch list starts from no client.
        m_cbClient->setCurrentIndex(m_clients.size() == 1 ? 0 : -1);
        m_cbClient->setEnabled(m_clients.size() != 1);
    }
    cbClientChange();
    m_financeSources = m_data.FinanceSources;
    m_cbFinanceSource->clear();
    for (const core::FinanceSource& source : m_financeSources)
        m_cbFinanceSource->addItem(QString::fromStdString(source.Name));
    m_cbFinanceSource->setCurrentIndex(m_financeSources.empty() ? -1 : 0);
}

void TFAddClientCode::cbClientChange()
{
    // With no client chosen, BranchesOf gets nullptr. The selection and enabled state it returns
    // are applied as given.
    m_branches = BranchesOf(m_data, Chosen(m_clients, m_cbClient->currentIndex()));
    m_cbBranch->clear();
    for (const std::string& name : m_branches.Names)
        m_cbBranch->addItem(QString::fromStdString(name));
    m_cbBranch->setCurrentIndex(m_branches.Selected);
    m_cbBranch->setEnabled(m_branches.Enabled);
}

std::string TFAddClientCode::ClientCode() const
{
    const core::Client* client = Chosen(m_clients, m_cbClient->currentIndex());
    // An unset or cleared box gives an empty string here and in the two getters below.
    return client ? client->Code : std::string();
}

std::string TFAddClientCode::BranchId() const
{
    const std::string* id = Chosen(m_branches.Ids, m_cbBranch->currentIndex());
    return id ? *id : std::string();
}

std::string TFAddClientCode::FinanceSourceId() const
{
    const core::FinanceSource* source = Chosen(m_financeSources, m_cbFinanceSource->currentIndex());
    return source ? source->Id : std::string();
}

}  // namespace ardvion::entry
