#include "Tolvo/Screens/Export/ExportSheet.hpp"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "Tolvo/Services/ClipboardService.hpp"
#include "Tolvo/Services/Lock/LockGate.hpp"
#include "Tolvo/Screens/Export/ExportFileSaving.hpp"
#include "Tolvo/Screens/Export/ExportSection.hpp"
#include "Tolvo/Screens/Export/ExportText.hpp"
#include "Tolvo/Screens/Export/ExportViewModel.hpp"
#include "Tolvo/Screens/Export/FormatPicker.hpp"
#include "Tolvo/Screens/Export/ShareSheet.hpp"
#include "Tolvo/UI/ActivitySpinner.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/FileDialogPresenter.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/MonospacePlainTextEdit.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace {

ExportViewModel::Services viewModelServices(const AppServices& services, std::unique_ptr<SingleShotTimer> copiedTimer) {
    ExportViewModel::Services out;
    out.context = services.modelContext;
    out.keychain = services.keychain;
    out.background = services.background;
    out.clipboard = services.clipboard != nullptr ? services.clipboard : &ClipboardService::shared();
    out.copiedTimer = std::move(copiedTimer);
    out.lock = services.lockGate;
    return out;
}

QPushButton* actionButton(const QString& symbol, const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(SymbolIcon::icon(symbol), text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumHeight(30);
    return button;
}

} // namespace

ExportSheet::ExportSheet(std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment,
                         const AppServices& services, QWidget* parent, std::unique_ptr<SingleShotTimer> copiedTimer)
    : Page(services, parent), viewModel_(new ExportViewModel(std::move(project), std::move(environment),
                                                             viewModelServices(services, std::move(copiedTimer)), this)) {
    setObjectName(QStringLiteral("exportSheet"));
    setTitle(exportText::exportTitle);

    addDoneAction(exportText::done);

    // Export Format
    auto* formatSection = new ExportSection(exportText::exportFormatHeader, this);
    formatSection->setObjectName(QStringLiteral("exportFormatSection"));
    formatPicker_ = makeFormatPicker(formatSection->box());
    formatPicker_->setObjectName(QStringLiteral("exportFormatPicker"));
    auto* formatLabel = plainLabel(exportText::format, formatSection->box());
    formatLabel->setBuddy(formatPicker_);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(formatLabel);
    formatRow->addStretch(1);
    formatRow->addWidget(formatPicker_);
    formatSection->rows()->addLayout(formatRow);
    formatSection->setFooter(exportText::exportFormatFooter);

    // Secrets
    secretsSection_ = new ExportSection(exportText::secretsHeader, this);
    secretsSection_->setObjectName(QStringLiteral("exportSecretsSection"));
    includeSecrets_ = new QCheckBox(exportText::includeSecretValues, secretsSection_->box());
    includeSecrets_->setObjectName(QStringLiteral("includeSecretValuesSwitch"));
    secretsSection_->rows()->addWidget(includeSecrets_);
    secretsSection_->footerText()->setObjectName(QStringLiteral("exportSecretsFooter"));

    // Preview
    auto* previewSection = new ExportSection(QString(), this);
    previewSection->setObjectName(QStringLiteral("exportPreviewSection"));
    auto* previewTitle = plainLabel(exportText::previewHeader, this);
    previewTitle->setFont(fontFor(TextStyle::Footnote, FontDesign::Default, QFont::DemiBold));
    setSecondaryTextColor(previewTitle);
    variableCount_ = plainLabel({}, this);
    variableCount_->setObjectName(QStringLiteral("exportVariableCount"));
    variableCount_->setFont(fontFor(TextStyle::Caption));
    setSecondaryTextColor(variableCount_);
    previewStack_ = new QStackedWidget(previewSection->box());
    auto* spinnerPane = new QWidget(previewStack_);
    auto* spinner = new ActivitySpinner(24, etherealSecondary(palette()), spinnerPane);
    spinner->setObjectName(QStringLiteral("exportPreviewSpinner"));
    auto* spinnerLayout = new QVBoxLayout(spinnerPane);
    spinnerLayout->setContentsMargins(0, 40, 0, 40);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    preview_ = new MonospacePlainTextEdit(previewStack_);
    preview_->setObjectName(QStringLiteral("exportPreview"));
    preview_->setAccessibleName(exportText::previewHeader);
    preview_->setReadOnly(true);
    preview_->setFrameShape(QFrame::NoFrame);
    preview_->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview_->setFont(fontFor(TextStyle::Caption, FontDesign::Monospaced));
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    preview_->setTabChangesFocus(true);
    previewStack_->addWidget(spinnerPane);
    previewStack_->addWidget(preview_);
    previewSection->rows()->setContentsMargins(6, 6, 6, 6);
    previewSection->rows()->addWidget(previewStack_);
    auto* previewHeader = new QHBoxLayout;
    previewHeader->setContentsMargins(4, 0, 4, 0);
    previewHeader->addWidget(previewTitle);
    previewHeader->addStretch(1);
    previewHeader->addWidget(variableCount_);

    // Actions
    auto* actionsSection = new ExportSection(exportText::actionsHeader, this);
    actionsSection->setObjectName(QStringLiteral("exportActionsSection"));
    copyButton_ =
        actionButton(QStringLiteral("doc.on.doc"), exportText::copyToClipboard, "exportCopyButton", actionsSection->box());
    saveButton_ =
        actionButton(QStringLiteral("square.and.arrow.down"), exportText::saveAsFile, "exportSaveButton", actionsSection->box());
    shareButton_ =
        actionButton(QStringLiteral("square.and.arrow.up"), exportText::share, "exportShareButton", actionsSection->box());
    saveButton_->setShortcut(QKeySequence::Save);
    auto* actionRow = new QHBoxLayout;
    actionRow->addWidget(copyButton_);
    actionRow->addWidget(saveButton_);
    actionRow->addWidget(shareButton_);
    actionsSection->rows()->addLayout(actionRow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(14);
    layout->addWidget(formatSection);
    layout->addWidget(secretsSection_);
    auto* previewColumn = new QVBoxLayout;
    previewColumn->setSpacing(4);
    previewColumn->addLayout(previewHeader);
    previewColumn->addWidget(previewSection, 1);
    layout->addLayout(previewColumn, 1);
    layout->addWidget(actionsSection);

    setTabOrder(formatPicker_, includeSecrets_);
    setTabOrder(includeSecrets_, preview_);
    setTabOrder(preview_, copyButton_);
    setTabOrder(copyButton_, saveButton_);
    setTabOrder(saveButton_, shareButton_);

    connect(formatPicker_, &QComboBox::currentIndexChanged, this, [this] {
        if (const auto format = pickedFormat(formatPicker_)) viewModel_->setFormat(*format);
    });
    connect(includeSecrets_, &QCheckBox::toggled, viewModel_, &ExportViewModel::setIncludeSecrets);
    connect(copyButton_, &QPushButton::clicked, this, &ExportSheet::copy);
    connect(saveButton_, &QPushButton::clicked, this, &ExportSheet::saveAsFile);
    connect(shareButton_, &QPushButton::clicked, this, &ExportSheet::share);
    connect(viewModel_, &ExportViewModel::settingsChanged, this, &ExportSheet::refreshSettings);
    connect(viewModel_, &ExportViewModel::countsChanged, this, &ExportSheet::refreshCounts);
    connect(viewModel_, &ExportViewModel::contentChanged, this, &ExportSheet::refreshContent);
    connect(viewModel_, &ExportViewModel::copiedChanged, this, &ExportSheet::refreshCopied);
    connect(viewModel_, &ExportViewModel::saveFinished, this, [this](bool saved, const QString& failure) {
        // A failed save leaves the page as it is and says why; the user can try another place.
        refreshContent();
        if (saved)
            dismiss();
        else if (Page::services().alerts != nullptr)
            Page::services().alerts->inform(this, exportText::saveFailedTitle, failure);
    });

    refreshSettings();
    refreshCounts();
    refreshCopied();
    viewModel_->generateExport();
}

ExportSheet::~ExportSheet() = default;

ShareSheet* ExportSheet::shareSheet() const { return shareSheet_.data(); }

bool ExportSheet::isRecordGone() const { return viewModel_->isRecordGone(); }

std::optional<GoneRecordNotice> ExportSheet::goneRecordNotice() const {
    return GoneRecordNotice::forRecords(viewModel_->project().get(), viewModel_->environment().get());
}

void ExportSheet::refreshSettings() {
    selectFormat(formatPicker_, viewModel_->format());
    includeSecrets_->setChecked(viewModel_->includeSecrets());
    refreshCounts();
}

void ExportSheet::refreshCounts() {
    variableCount_->setText(exportText::variablesCount(viewModel_->variableCount()));
    secretsSection_->setVisible(viewModel_->hasSecrets());
    if (viewModel_->includeSecrets())
        secretsSection_->setFooter(exportText::secretValuesVisible, QStringLiteral("exclamationmark.triangle.fill"));
    else
        secretsSection_->setFooter(exportText::secretsWillBeRedacted(viewModel_->secretCount()));
}

void ExportSheet::refreshContent() {
    previewStack_->setCurrentIndex(viewModel_->isGenerating() ? 0 : 1);
    if (!viewModel_->isGenerating()) preview_->setPlainText(QString::fromStdString(viewModel_->exportedContent()));
    const bool ready = viewModel_->canUseContent();
    copyButton_->setEnabled(ready);
    saveButton_->setEnabled(ready && !viewModel_->isSaving());
    shareButton_->setEnabled(ready);
}

void ExportSheet::refreshCopied() {
    const bool copied = viewModel_->isCopied();
    copyButton_->setText(copied ? exportText::copied : exportText::copyToClipboard);
    copyButton_->setIcon(SymbolIcon::icon(copied ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("doc.on.doc")));
}

void ExportSheet::copy() { viewModel_->copyExportedContent(); }

void ExportSheet::saveAsFile() {
    if (!viewModel_->canUseContent() || services().fileDialogs == nullptr) return;
    services().fileDialogs->choose(this, exportSaveRequest(viewModel_->exportFileName(), viewModel_->format()),
                                   [this](const std::optional<QString>& path) {
                                       if (path && viewModel_->saveTo(*path)) refreshContent();
                                   });
}

void ExportSheet::share() {
    if (!viewModel_->canUseContent() || LockGate::refuses(services().lockGate)) return;
    auto* sheet = new ShareSheet(viewModel_->exportedContent(), viewModel_->exportFileName(), viewModel_->format(),
                                 viewModel_->contentHoldsSecretValues(), services(), this);
    shareSheet_ = sheet;
    sheet->present();
}

} // namespace tolvo::app
