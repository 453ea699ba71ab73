#include "Tolvo/Screens/Projects/ProjectEditorPage.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "TolvoCore/Models/Project.hpp"
#include "Tolvo/Screens/Projects/ProjectEditorText.hpp"
#include "Tolvo/Screens/Projects/ProjectEditorViewModel.hpp"
#include "Tolvo/Screens/Projects/ProjectIconGrid.hpp"
#include "Tolvo/UI/UIText.hpp"
#include "Tolvo/UI/SettingsForm.hpp"
#include "Tolvo/UI/StoreWaitBanner.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace {

constexpr int tileSize = 60;
constexpr int tileSymbolSize = 32;

// The preview's tile: the symbol on a faint rounded square (corner radius 12).
QPixmap previewTile(const QString& symbol, const QPalette& palette, qreal devicePixelRatio) {
    QColor fill = palette.color(QPalette::WindowText);
    fill.setAlphaF(0.1);
    return symbolOnTile(symbol, tileSize, tileSymbolSize, fill, 12, palette, devicePixelRatio);
}

} // namespace

ProjectEditorPage::ProjectEditorPage(const AppServices& services, std::shared_ptr<Project> project, QWidget* parent)
    : Page(services, parent),
      viewModel_(new ProjectEditorViewModel(*services.modelContext, services.background, std::move(project), this)) {
    setObjectName(QStringLiteral("projectEditorPage"));
    setTitle(viewModel_->title());

    auto* form = SettingsForm::fillingPage(this);
    form->setObjectName(QStringLiteral("projectEditorForm"));

    FormSection* nameSection = form->addNamedSection(QStringLiteral("projectNameSection"), projectEditorText::nameHeader);
    nameField_ = new QLineEdit(nameSection);
    nameField_->setObjectName(QStringLiteral("projectNameField"));
    nameField_->setPlaceholderText(projectEditorText::namePrompt);
    nameField_->setAccessibleName(projectEditorText::namePrompt);
    nameField_->setFrame(false);
    nameSection->addRow(nameField_);

    FormSection* iconSection = form->addNamedSection(QStringLiteral("projectIconSection"), projectEditorText::iconHeader);
    grid_ = new ProjectIconGrid(ProjectEditorViewModel::icons(), iconSection);
    grid_->setAccessibleName(projectEditorText::iconHeader);
    iconSection->addRow(grid_);

    FormSection* previewSection =
        form->addNamedSection(QStringLiteral("projectPreviewSection"), projectEditorText::previewHeader);
    auto* preview = new QWidget(previewSection);
    previewIcon_ = plainLabel({}, preview);
    previewIcon_->setObjectName(QStringLiteral("projectPreviewIcon"));
    previewIcon_->setFixedSize(tileSize, tileSize);
    previewName_ = plainLabel({}, preview);
    previewName_->setObjectName(QStringLiteral("projectPreviewName"));
    previewName_->setFont(fontFor(TextStyle::Headline));
    auto* caption = plainLabel(projectEditorText::previewCaption, preview);
    caption->setObjectName(QStringLiteral("projectPreviewCaption"));
    caption->setFont(fontFor(TextStyle::Caption));
    setSecondaryTextColor(caption);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(8, 0, 0, 0);
    texts->addStretch(1);
    texts->addWidget(previewName_);
    texts->addWidget(caption);
    texts->addStretch(1);
    auto* previewLayout = new QHBoxLayout(preview);
    previewLayout->setContentsMargins(0, 4, 0, 4);
    previewLayout->addWidget(previewIcon_);
    previewLayout->addLayout(texts, 1);
    previewSection->addRow(preview);

    cancel_ = addCancelAction(projectEditorText::cancel);

    confirm_ = addConfirmAction(viewModel_->confirmTitle());
    connect(confirm_, &QAction::triggered, this, &ProjectEditorPage::save);

    nameField_->setText(viewModel_->name());
    connect(nameField_, &QLineEdit::textChanged, viewModel_, &ProjectEditorViewModel::setName);
    connect(nameField_, &QLineEdit::returnPressed, this, [this] {
        if (viewModel_->canSave()) save();
    });
    connect(viewModel_, &ProjectEditorViewModel::nameChanged, this, [this](const QString& name) {
        if (nameField_->text() != name) nameField_->setText(name);
        updatePreview();
    });
    connect(viewModel_, &ProjectEditorViewModel::selectedIconChanged, this, &ProjectEditorPage::updatePreview);
    connect(viewModel_, &ProjectEditorViewModel::canSaveChanged, confirm_, &QAction::setEnabled);
    connect(grid_, &ProjectIconGrid::symbolChosen, viewModel_, &ProjectEditorViewModel::setSelectedIcon);
    confirm_->setEnabled(viewModel_->canSave());
    updatePreview();
    setFocusProxy(nameField_);
    StoreWaitBanner::follow(this, viewModel_->storeLock());
}

bool ProjectEditorPage::isRecordGone() const { return viewModel_->isRecordGone(); }

std::optional<GoneRecordNotice> ProjectEditorPage::goneRecordNotice() const {
    const auto& project = viewModel_->project();
    auto notice = GoneRecordNotice::forRecords(project.get());
    if (notice) notice->keepTyped(uiText::copyTypedName, viewModel_->name(), QString::fromStdString(project->name()));
    return notice;
}

void ProjectEditorPage::pageShown(bool again) {
    if (again) viewModel_->load();
    nameField_->setFocus();
}

void ProjectEditorPage::save() {
    viewModel_->save([this](const ProjectEditorViewModel::SaveResult& result) {
        switch (result.outcome) {
        case ProjectEditorViewModel::SaveOutcome::saved: dismiss(); return;
        case ProjectEditorViewModel::SaveOutcome::failed:
            services().alerts->inform(this, projectEditorText::saveFailedTitle, result.error);
            return;
        case ProjectEditorViewModel::SaveOutcome::refused: return;
        }
    });
}

void ProjectEditorPage::updatePreview() {
    grid_->setSelectedSymbol(viewModel_->selectedIcon());
    previewIcon_->setPixmap(previewTile(viewModel_->selectedIcon(), palette(), devicePixelRatioF()));
    previewIcon_->setAccessibleName(SymbolIcon::spokenName(viewModel_->selectedIcon()));
    previewName_->setText(viewModel_->previewName());
}

} // namespace tolvo::app
