#include "Tolvo/Screens/Diagnostics/VariableEditorInspectorSheet.hpp"

#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Screens/Diagnostics/DiagnosticsText.hpp"
#include "Tolvo/Screens/Diagnostics/VariableEditorInspectorViewModel.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/ConfirmOnReturn.hpp"
#include "Tolvo/UI/GoneRecordNotice.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/ScrollingContent.hpp"
#include "Tolvo/UI/StoreWaitBanner.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/UIText.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace text = diagnosticsText;

namespace {

// A value in the row of its caption, read with it ("Key: TOKEN").
QLabel* valueLabel(const QString& caption, const QString& value, const char* name, QWidget* parent) {
    auto* label = plainLabel({}, parent);
    showCaptionedValue(label, caption, value);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setWordWrap(true);
    return label;
}

QLabel* rawLabel(const QString& value, const char* name, QWidget* parent) {
    auto* label = plainLabel(value, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(fontFor(TextStyle::Caption, FontDesign::Monospaced));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    setSecondaryTextColor(label);
    return label;
}

} // namespace

VariableEditorInspectorSheet::VariableEditorInspectorSheet(const AppServices& services, std::shared_ptr<Variable> variable,
                                                           std::vector<std::shared_ptr<Project>> projects,
                                                           std::vector<std::shared_ptr<EnvironmentGroup>> groups, QWidget* parent)
    : Page(services, parent),
      viewModel_(new VariableEditorInspectorViewModel(*services.modelContext, services.background, std::move(variable),
                                                      std::move(projects), std::move(groups), this)) {
    setObjectName(QStringLiteral("variableEditorInspectorSheet"));
    setTitle(text::editorTitle);

    cancel_ = new QAction(text::cancel, this);
    cancel_->setObjectName(QStringLiteral("cancelAction"));
    cancel_->setShortcut(QKeySequence::Cancel);
    connect(cancel_, &QAction::triggered, this, &Page::dismiss);
    addToolbarItem(cancel_, ToolbarPlacement::Cancellation);
    save_ = new QAction(text::save, this);
    save_->setObjectName(QStringLiteral("saveAction"));
    save_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save_, &QAction::triggered, this, &VariableEditorInspectorSheet::save);
    addToolbarItem(save_, ToolbarPlacement::Confirmation);
    addAction(cancel_);
    addAction(save_);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    auto* information = new QGroupBox(text::informationSection, content);
    auto* form = new QFormLayout(information);
    keyValue_ = valueLabel(text::keyLabel, viewModel_->keyText(), "editorKeyValue", information);
    valueValue_ = valueLabel(text::valueLabel, viewModel_->valueText(), "editorValueValue", information);
    secretValue_ = valueLabel(text::secretLabel, viewModel_->secretText(), "editorSecretValue", information);
    form->addRow(text::keyLabel, keyValue_);
    form->addRow(text::valueLabel, valueValue_);
    form->addRow(text::secretLabel, secretValue_);
    column->addWidget(information);

    auto* projectBox = new QGroupBox(text::projectSection, content);
    auto* projectForm = new QFormLayout(projectBox);
    projectPicker_ = new QComboBox(projectBox);
    projectPicker_->setObjectName(QStringLiteral("projectPicker"));
    projectPicker_->setAccessibleName(text::projectPicker);
    // Sized to the sheet rather than to the longest project name, which would widen the whole form.
    projectPicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    projectPicker_->setMinimumContentsLength(12);
    for (const auto& choice : viewModel_->projectChoices()) {
        const QVariant tag = choice.id ? QVariant(QString::fromStdString(choice.id->uuidString())) : QVariant();
        if (choice.icon.isEmpty())
            projectPicker_->addItem(choice.name, tag);
        else
            projectPicker_->addItem(SymbolIcon::icon(choice.icon), choice.name, tag);
    }
    auto* pickerLabel = plainLabel(text::projectPicker, projectBox);
    pickerLabel->setBuddy(projectPicker_);
    projectForm->addRow(pickerLabel, projectPicker_);
    confirmOnReturn(projectPicker_, save_);
    connect(projectPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        const QString tag = projectPicker_->itemData(index).toString();
        viewModel_->setSelectedProjectID(tag.isEmpty() ? std::nullopt : Uuid::parse(tag.toStdString()));
    });
    column->addWidget(projectBox);

    auto* environments = new QGroupBox(text::environmentsSection, content);
    auto* environmentList = new QVBoxLayout(environments);
    const auto toggles = viewModel_->environmentToggles();
    if (toggles.empty()) {
        auto* none = plainLabel(text::noEnvironmentsAvailable, environments);
        none->setObjectName(QStringLiteral("noEnvironmentsLabel"));
        setSecondaryTextColor(none);
        environmentList->addWidget(none);
    }
    for (const auto& toggle : toggles) {
        auto* row = new QWidget(environments);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        // Readers take the name from the text, so it never differs from what the box shows.
        auto* box = new QCheckBox(uiText::literal(toggle.name), row);
        box->setObjectName(QStringLiteral("environmentToggle"));
        box->setIcon(SymbolIcon::icon(toggle.icon));
        box->setAccessibleDescription(toggle.projectName);
        rowLayout->addWidget(box);
        if (!toggle.projectName.isEmpty()) {
            auto* owner = plainLabel(toggle.projectName, row);
            owner->setObjectName(QStringLiteral("environmentProjectName"));
            owner->setFont(fontFor(TextStyle::Caption2));
            owner->setContentsMargins(44, 0, 0, 0);
            owner->setWordWrap(true);
            setSecondaryTextColor(owner);
            rowLayout->addWidget(owner);
        }
        const Uuid id = toggle.id;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { viewModel_->setEnvironmentSelected(id, on); });
        toggles_.push_back(box);
        confirmOnReturn(box, save_);
        environmentList->addWidget(row);
    }
    column->addWidget(environments);

    auto* raw = new QGroupBox(text::rawSection, content);
    auto* rawLines = new QVBoxLayout(raw);
    rawLines->setSpacing(8);
    rawLines->addWidget(rawLabel(viewModel_->rawIDLine(), "rawIDLabel", raw));
    rawProjectID_ = rawLabel(viewModel_->rawProjectIDLine(), "rawProjectIDLabel", raw);
    rawEnvironmentIDs_ = rawLabel(viewModel_->rawEnvironmentIDsLine(), "rawEnvironmentIDsLabel", raw);
    rawLines->addWidget(rawProjectID_);
    rawLines->addWidget(rawEnvironmentIDs_);
    column->addWidget(raw);
    column->addStretch(1);

    fillWithScrollingContent(this, content, QStringLiteral("editorScrollArea"));
    StoreWaitBanner::follow(this, viewModel_->storeLock());

    connect(viewModel_, &VariableEditorInspectorViewModel::selectionChanged, this,
            &VariableEditorInspectorSheet::syncFromViewModel);
    syncFromViewModel();
}

void VariableEditorInspectorSheet::syncFromViewModel() {
    {
        const QSignalBlocker blocker(projectPicker_);
        const auto& selected = viewModel_->selectedProjectID();
        // A stored identifier naming no listed project stays chosen, though no row shows it.
        const int index = selected ? projectPicker_->findData(QString::fromStdString(selected->uuidString())) : 0;
        projectPicker_->setCurrentIndex(index);
    }
    const auto toggles = viewModel_->environmentToggles();
    for (std::size_t i = 0; i < toggles.size() && i < toggles_.size(); ++i) {
        const QSignalBlocker blocker(toggles_[i]);
        toggles_[i]->setChecked(toggles[i].isOn);
        toggles_[i]->setEnabled(toggles[i].isEnabled);
    }
    showCaptionedValue(keyValue_, text::keyLabel, viewModel_->keyText());
    showCaptionedValue(valueValue_, text::valueLabel, viewModel_->valueText());
    showCaptionedValue(secretValue_, text::secretLabel, viewModel_->secretText());
    rawProjectID_->setText(viewModel_->rawProjectIDLine());
    rawEnvironmentIDs_->setText(viewModel_->rawEnvironmentIDsLine());
}

void VariableEditorInspectorSheet::save() { startSave(false); }

bool VariableEditorInspectorSheet::isRecordGone() const { return tolvo::app::isRecordGone(viewModel_->variable().get()); }

void VariableEditorInspectorSheet::closeForDeletionElsewhere() {
    // Once: a save under way finds the deletion after the merge that brought it already closed the sheet.
    if (std::exchange(closedForDeletion_, true)) return;
    const auto notice = GoneRecordNotice::forRecords(nullptr, nullptr, viewModel_->variable().get());
    // The sheet goes with dismiss(); the alert comes over the window it was opened from.
    QWidget* over = window() != this ? window()->parentWidget() : nullptr;
    dismiss();
    if (notice && services().alerts != nullptr) notice->present(*services().alerts, over, nullptr);
}

void VariableEditorInspectorSheet::startSave(bool overwrite) {
    viewModel_->save([this](const VariableEditorInspectorViewModel::SaveOutcome& outcome) { showOutcome(outcome); }, overwrite);
}

void VariableEditorInspectorSheet::showOutcome(const VariableEditorInspectorViewModel::SaveOutcome& outcome) {
    if (outcome.saved) {
        emit saved();
        dismiss();
        return;
    }
    if (outcome.variableGone) {
        closeForDeletionElsewhere();
        return;
    }
    if (services().alerts == nullptr) return;
    if (outcome.changedElsewhere) {
        services().alerts->ask(
            this, AlertRequest{text::changedElsewhereTitle,
                               text::changedElsewhereMessage(viewModel_->keyText()),
                               text::changedElsewhereQuestion,
                               {{text::cancel, AlertButtonRole::Cancel},
                                {text::keepTheirChange, AlertButtonRole::Normal, [this] { viewModel_->loadSelection(); }},
                                {text::overwrite, AlertButtonRole::Destructive, [this] { startSave(true); }}},
                               QMessageBox::Warning});
        return;
    }
    if (outcome.problem) {
        services().alerts->ask(this, AlertRequest{text::cannotSaveTitle,
                                                  outcome.problem->description,
                                                  outcome.problem->suggestion.value_or(QString()),
                                                  {{uiText::ok, AlertButtonRole::Cancel}},
                                                  QMessageBox::Warning});
        return;
    }
    services().alerts->inform(this, text::saveFailedTitle, outcome.error.value_or(QString()));
}

} // namespace tolvo::app
