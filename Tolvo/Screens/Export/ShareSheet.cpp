#include "Tolvo/Screens/Export/ShareSheet.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tolvo/Services/ClipboardService.hpp"
#include "Tolvo/Screens/Export/ExportFileSaving.hpp"
#include "Tolvo/Screens/Export/ExportText.hpp"
#include "Tolvo/Screens/Export/ShareFileFolder.hpp"
#include "Tolvo/UI/AccessibilitySeal.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/FileDialogPresenter.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/UIText.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace {

QPushButton* actionButton(const QString& symbol, const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(SymbolIcon::icon(symbol), uiText::literal(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    button->setMinimumHeight(32);
    button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 10px; padding-right: 10px;"));
    return button;
}

ShareViewModel::Services viewModelServices(const AppServices& services, std::function<bool(const QUrl&)> openUrl) {
    ShareViewModel::Services out;
    out.folder = services.shareFolder;
    out.clipboard = services.clipboard != nullptr ? services.clipboard : &ClipboardService::shared();
    out.background = services.background;
    out.openUrl = std::move(openUrl);
    out.lock = services.lockGate;
    return out;
}

} // namespace

ShareSheet::ShareSheet(std::string content, std::string fileName, ExportFormat format, bool holdsSecretValues,
                       const AppServices& services, QWidget* parent, std::function<bool(const QUrl&)> openUrl)
    : QDialog(parent != nullptr ? parent->window() : nullptr), services_(services), format_(format), asker_(parent),
      viewModel_(new ShareViewModel(std::move(content), std::move(fileName), holdsSecretValues,
                                    viewModelServices(services, std::move(openUrl)), this)) {
    setObjectName(QStringLiteral("shareSheet"));
    setWindowTitle(exportText::shareTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(420);

    auto* fileIcon = plainLabel({}, this);
    fileIcon->setPixmap(SymbolIcon::pixmap(QString::fromUtf8(icon(format).data(), static_cast<qsizetype>(icon(format).size())),
                                           QSize(32, 32), palette().color(QPalette::Text), devicePixelRatioF()));
    markDecorative(fileIcon);
    auto* name = plainLabel(QString::fromStdString(viewModel_->fileName()), this);
    name->setObjectName(QStringLiteral("shareFileName"));
    name->setFont(fontFor(TextStyle::Headline));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    name->setWordWrap(true);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(12);
    nameRow->addWidget(fileIcon);
    nameRow->addWidget(name, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);
    layout->addLayout(nameRow);

    if (holdsSecretValues) {
        auto* note = new QWidget(this);
        note->setObjectName(QStringLiteral("shareSecretsNote"));
        auto* noteIcon = plainLabel({}, note);
        noteIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(14, 14),
                                               etherealSecondary(palette()), devicePixelRatioF()));
        markDecorative(noteIcon);
        auto* noteText = plainLabel(exportText::holdsSecretsNote, note);
        noteText->setFont(fontFor(TextStyle::Footnote));
        setSecondaryTextColor(noteText);
        auto* noteLayout = new QHBoxLayout(note);
        noteLayout->setContentsMargins(0, 0, 0, 0);
        noteLayout->setSpacing(6);
        noteLayout->addWidget(noteIcon);
        noteLayout->addWidget(noteText, 1);
        layout->addWidget(note);
    }

    save_ = actionButton(QStringLiteral("square.and.arrow.down"), exportText::saveToFile, "shareSaveButton", this);
    auto* copy = actionButton(QStringLiteral("doc.on.doc"), exportText::copyToClipboard, "shareCopyButton", this);
    auto* open = actionButton(QStringLiteral("arrow.right"), exportText::openInDefaultApplication, "shareOpenButton", this);
    layout->addSpacing(4);
    layout->addWidget(save_);
    layout->addWidget(copy);
    layout->addWidget(open);

    status_ = plainLabel({}, this);
    status_->setObjectName(QStringLiteral("shareStatus"));
    status_->setFont(fontFor(TextStyle::Footnote));
    setSecondaryTextColor(status_);
    layout->addWidget(status_);

    auto* buttons = new QDialogButtonBox(this);
    auto* close = buttons->addButton(exportText::close, QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("shareCloseButton"));
    close->setDefault(true);
    layout->addWidget(buttons);

    connect(save_, &QPushButton::clicked, this, &ShareSheet::saveToFile);
    connect(copy, &QPushButton::clicked, viewModel_, &ShareViewModel::copyToClipboard);
    connect(open, &QPushButton::clicked, this, &ShareSheet::openInDefaultApplication);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(viewModel_, &ShareViewModel::statusChanged, this, &ShareSheet::refreshStatus);
    connect(viewModel_, &ShareViewModel::savingChanged, this, &ShareSheet::refreshStatus);
    setTabOrder(save_, copy);
    setTabOrder(copy, open);
    setTabOrder(open, close);
    refreshStatus();
}

void ShareSheet::present() {
    setWindowModality(parentWidget() != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // An export that finished behind the lock is shared once the lock is gone; until then the
    // waiting dialog (a window of its own, which the lock did not seal) is sealed with its asker.
    const bool waits = AccessibilitySeal::isSealed(asker_);
    if (waits) AccessibilitySeal::seal(this);
    AccessibilitySeal::whenUnsealed(asker_, [sheet = QPointer<ShareSheet>(this), waits] {
        if (!sheet) return;
        if (waits) AccessibilitySeal::unseal(sheet);
        sheet->show();
        sheet->raise();
        sheet->activateWindow();
    });
}

void ShareSheet::refreshStatus() {
    status_->setText(viewModel_->status());
    status_->setVisible(!viewModel_->status().isEmpty());
    save_->setEnabled(!viewModel_->isSaving());
}

void ShareSheet::saveToFile() {
    if (services_.fileDialogs == nullptr) return;
    services_.fileDialogs->choose(this, exportSaveRequest(viewModel_->fileName(), format_),
                                  [this](const std::optional<QString>& path) {
                                      if (path) viewModel_->saveTo(*path);
                                  });
}

void ShareSheet::openInDefaultApplication() {
    if (!viewModel_->holdsSecretValues()) {
        viewModel_->openInDefaultApplication();
        return;
    }
    // Secret values go to another application only after the warning.
    if (services_.alerts == nullptr) return;
    AlertRequest request;
    request.title = exportText::openWarningTitle;
    request.text = exportText::openWarningText;
    request.informativeText = exportText::openWarningDetail;
    request.icon = QMessageBox::Warning;
    request.buttons = {{exportText::cancel, AlertButtonRole::Cancel},
                       {exportText::open, AlertButtonRole::Normal, [this] { viewModel_->openInDefaultApplication(); }}};
    services_.alerts->ask(this, request);
}

} // namespace tolvo::app
