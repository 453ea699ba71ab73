#include "Tolvo/Screens/Export/ProjectExportSheet.hpp"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tolvo/Screens/Export/ExportSection.hpp"
#include "Tolvo/Screens/Export/ExportText.hpp"
#include "Tolvo/Screens/Export/FormatPicker.hpp"
#include "Tolvo/Screens/Export/ProjectExportViewModel.hpp"
#include "Tolvo/Screens/Export/ShareSheet.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/UIText.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace {
ProjectExportViewModel::Services viewModelServices(const AppServices& services) {
    ProjectExportViewModel::Services out;
    out.context = services.modelContext;
    out.keychain = services.keychain;
    out.background = services.background;
    out.lock = services.lockGate;
    return out;
}
} // namespace

ProjectExportSheet::ProjectExportSheet(std::shared_ptr<Project> project, const AppServices& services, QWidget* parent)
    : Page(services, parent), viewModel_(new ProjectExportViewModel(std::move(project), viewModelServices(services), this)) {
    setObjectName(QStringLiteral("projectExportSheet"));
    setTitle(exportText::exportProjectTitle);

    addDoneAction(exportText::done, ToolbarPlacement::Cancellation);

    // Project
    auto* projectSection = new ExportSection(exportText::projectHeader, this);
    projectSection->setObjectName(QStringLiteral("projectExportSummary"));
    icon_ = plainLabel({}, projectSection->box());
    icon_->setObjectName(QStringLiteral("projectExportIcon"));
    // The project's own symbol, beside its name.
    markDecorative(icon_);
    name_ = plainLabel({}, projectSection->box());
    name_->setObjectName(QStringLiteral("projectExportName"));
    name_->setFont(fontFor(TextStyle::Headline));
    counts_ = plainLabel({}, projectSection->box());
    counts_->setObjectName(QStringLiteral("projectExportCounts"));
    counts_->setFont(fontFor(TextStyle::Caption));
    setSecondaryTextColor(counts_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(name_);
    texts->addWidget(counts_);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(12);
    summaryRow->addWidget(icon_);
    summaryRow->addLayout(texts, 1);
    projectSection->rows()->addLayout(summaryRow);

    // Export Options
    optionsSection_ = new ExportSection(exportText::exportOptionsHeader, this);
    optionsSection_->setObjectName(QStringLiteral("projectExportOptions"));
    optionsSection_->footerText()->setObjectName(QStringLiteral("projectExportOptionsFooter"));
    formatPicker_ = makeFormatPicker(optionsSection_->box());
    formatPicker_->setObjectName(QStringLiteral("exportFormatPicker"));
    auto* formatLabel = plainLabel(exportText::format, optionsSection_->box());
    formatLabel->setBuddy(formatPicker_);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(formatLabel);
    formatRow->addStretch(1);
    formatRow->addWidget(formatPicker_);
    optionsSection_->rows()->addLayout(formatRow);
    includeSecrets_ = new QCheckBox(exportText::includeSecrets, optionsSection_->box());
    includeSecrets_->setObjectName(QStringLiteral("includeSecretsSwitch"));
    optionsSection_->rows()->addWidget(includeSecrets_);

    // Actions
    auto* actionsSection = new ExportSection(exportText::actionsHeader, this);
    actionsSection->setObjectName(QStringLiteral("projectExportActions"));
    exportButton_ = new QPushButton(SymbolIcon::icon(QStringLiteral("square.and.arrow.up")),
                                    uiText::literal(exportText::exportAndShare), actionsSection->box());
    exportButton_->setObjectName(QStringLiteral("exportAndShareButton"));
    exportButton_->setMinimumHeight(30);
    exportButton_->setDefault(true);
    actionsSection->rows()->addWidget(exportButton_);
    actionsSection->setFooter(exportText::exportAndShareFooter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(14);
    layout->addWidget(projectSection);
    layout->addWidget(optionsSection_);
    layout->addWidget(actionsSection);
    layout->addStretch(1);

    setTabOrder(formatPicker_, includeSecrets_);
    setTabOrder(includeSecrets_, exportButton_);

    connect(formatPicker_, &QComboBox::currentIndexChanged, this, [this] {
        if (const auto format = pickedFormat(formatPicker_)) viewModel_->setFormat(*format);
    });
    connect(includeSecrets_, &QCheckBox::toggled, viewModel_, &ProjectExportViewModel::setIncludeSecrets);
    // "Done" is the page's only way out, so Escape leaves it as the editors' "Cancel" does.
    if (auto* doneAction = findChild<QAction*>(QStringLiteral("doneAction"))) doneAction->setShortcut(QKeySequence::Cancel);
    connect(exportButton_, &QPushButton::clicked, this, &ProjectExportSheet::exportAndShare);
    connect(viewModel_, &ProjectExportViewModel::summaryChanged, this, &ProjectExportSheet::refreshSummary);
    connect(viewModel_, &ProjectExportViewModel::settingsChanged, this, &ProjectExportSheet::refreshSettings);
    connect(viewModel_, &ProjectExportViewModel::generatingChanged, this, &ProjectExportSheet::refreshButton);
    connect(viewModel_, &ProjectExportViewModel::shareReady, this, &ProjectExportSheet::presentShareSheet);

    refreshSummary();
    refreshSettings();
}

ProjectExportSheet::~ProjectExportSheet() = default;

ShareSheet* ProjectExportSheet::shareSheet() const { return shareSheet_.data(); }

bool ProjectExportSheet::isRecordGone() const { return viewModel_->isRecordGone(); }

std::optional<GoneRecordNotice> ProjectExportSheet::goneRecordNotice() const {
    return GoneRecordNotice::forRecords(viewModel_->project().get());
}

void ProjectExportSheet::refreshSummary() {
    icon_->setPixmap(
        SymbolIcon::pixmap(viewModel_->projectIcon(), QSize(28, 28), etherealSecondary(palette()), devicePixelRatioF()));
    name_->setText(viewModel_->projectName());
    counts_->setText(exportText::projectCounts(viewModel_->environmentCount(), viewModel_->variableCount()));
    refreshSettings();
}

void ProjectExportSheet::refreshSettings() {
    selectFormat(formatPicker_, viewModel_->format());
    includeSecrets_->setChecked(viewModel_->includeSecrets());
    includeSecrets_->setVisible(viewModel_->redactedSecretCount() >= 1);
    if (viewModel_->includeSecrets())
        optionsSection_->setFooter(exportText::secretsVisibleInFile, QStringLiteral("exclamationmark.triangle.fill"));
    else if (viewModel_->redactedSecretCount() >= 1)
        optionsSection_->setFooter(exportText::secretsWillBeRedacted(viewModel_->redactedSecretCount()));
    else
        optionsSection_->setFooter(QString());
    refreshButton();
}

void ProjectExportSheet::refreshButton() { exportButton_->setEnabled(viewModel_->canExport()); }

void ProjectExportSheet::exportAndShare() { viewModel_->exportAndShare(); }

void ProjectExportSheet::presentShareSheet(const std::string& content, const std::string& fileName, ExportFormat format,
                                           bool holdsSecrets) {
    auto* sheet = new ShareSheet(content, fileName, format, holdsSecrets, services(), this);
    shareSheet_ = sheet;
    // The button was disabled while the text was generated, which sent the focus elsewhere; it
    // comes back to the button when the dialog closes, as the keyboard user left it.
    connect(sheet, &QDialog::finished, exportButton_, [button = exportButton_] {
        if (button->isEnabled()) button->setFocus(Qt::OtherFocusReason);
    });
    sheet->present();
}

} // namespace tolvo::app
