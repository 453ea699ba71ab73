#include "Tolvo/Screens/Variables/VariableEditorSheet.hpp"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Services/NavigationRoutes.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/SettingsForm.hpp"
#include "Tolvo/UI/StoreWaitBanner.hpp"
#include "Tolvo/Screens/Variables/VariableEditorViewModel.hpp"
#include "Tolvo/Screens/Variables/VariableText.hpp"
#include "Tolvo/UI/ActivitySpinner.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/ConfirmOnReturn.hpp"
#include "Tolvo/UI/EditorText.hpp"
#include "Tolvo/UI/EnvironmentBadge.hpp"
#include "Tolvo/UI/FlowLayout.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace {

constexpr int footerSymbolSize = 12;

// A footer line under a section: an optional symbol and a caption text.
QWidget* footerLine(const char* name, QLabel*& icon, QLabel*& text, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QString::fromLatin1(name));
    icon = plainLabel({}, line);
    markDecorative(icon);
    icon->setFixedSize(footerSymbolSize + 2, footerSymbolSize + 2);
    text = plainLabel({}, line);
    text->setObjectName(QString::fromLatin1(name) + QStringLiteral("Text"));
    text->setFont(fontFor(TextStyle::Caption));
    text->setWordWrap(true);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(12, 0, 12, 4);
    layout->setSpacing(4);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return line;
}

void showFooter(QWidget* line, QLabel* icon, QLabel* text, const VariableEditorViewModel::Footer& footer) {
    text->setText(footer.text);
    line->setAccessibleName(footer.text);
    const Tone tone = footer.emphasized ? Tone::primary : Tone::secondary;
    setToneColor(text, tone);
    icon->setVisible(!footer.symbol.isEmpty());
    if (!footer.symbol.isEmpty()) setSymbol(icon, footer.symbol, footerSymbolSize, tone);
    line->setVisible(true);
}

QFont monospacedBody() { return fontFor(TextStyle::Body, FontDesign::Monospaced); }

} // namespace

VariableEditorSheet::VariableEditorSheet(const AppServices& services, std::shared_ptr<Project> project,
                                         std::shared_ptr<EnvironmentGroup> currentEnvironment, std::shared_ptr<Variable> variable,
                                         QWidget* parent)
    : Page(services, parent),
      viewModel_(new VariableEditorViewModel(*services.modelContext, services.keychain, *services.background, std::move(project),
                                             std::move(currentEnvironment), std::move(variable), this)) {
    setObjectName(QStringLiteral("VariableEditorSheet"));
    setTitle(viewModel_->title());

    auto* form = new SettingsForm(this);
    form->setObjectName(QStringLiteral("variableEditorForm"));

    // Variable.
    FormSection* variableSection = form->addSection(variableText::variableHeader);
    key_ = new QLineEdit(viewModel_->key());
    key_->setObjectName(QStringLiteral("variableKeyField"));
    key_->setAccessibleName(QStringLiteral("Key"));
    key_->setPlaceholderText(variableText::keyPlaceholder);
    key_->setFont(monospacedBody());
    connect(key_, &QLineEdit::textEdited, this, &VariableEditorSheet::keyEdited);
    variableSection->addRow(key_);

    value_ = new QLineEdit(viewModel_->value());
    value_->setObjectName(QStringLiteral("variableValueField"));
    value_->setAccessibleName(variableText::valuePlaceholder);
    value_->setPlaceholderText(variableText::valuePlaceholder);
    value_->setFont(monospacedBody());
    connect(value_, &QLineEdit::textEdited, viewModel_, &VariableEditorViewModel::setValue);
    variableSection->addRow(value_);

    secret_ = new QCheckBox(variableText::secretToggle);
    secret_->setObjectName(QStringLiteral("variableSecretToggle"));
    secret_->setAccessibleName(variableText::secretToggle);
    secret_->setChecked(viewModel_->isSecret());
    connect(secret_, &QCheckBox::toggled, viewModel_, &VariableEditorViewModel::setSecret);
    variableSection->addRow(secret_);
    secretFooter_ = footerLine("secretFooter", secretFooterIcon_, secretFooterText_, form);
    form->addWidget(secretFooter_);

    // Applies To, when the project has environments.
    const auto environments = viewModel_->environments();
    if (!environments.empty()) {
        FormSection* appliesTo = form->addSection(variableText::appliesToHeader);
        appliesTo->setObjectName(QStringLiteral("appliesToSection"));
        auto* chips = new QWidget;
        chips->setObjectName(QStringLiteral("environmentChips"));
        auto* flow = new FlowLayout(8, chips);
        flow->setContentsMargins(0, 4, 0, 4);
        for (const auto& choice : environments) {
            auto* badge = new EnvironmentBadge(choice.name, choice.icon, choice.isSelected, chips);
            badge->setObjectName(QStringLiteral("environmentBadge"));
            badge->setAccessibleName(choice.name);
            const Uuid id = choice.id;
            connect(badge, &EnvironmentBadge::clicked, viewModel_, [this, id] { viewModel_->toggleEnvironment(id); });
            flow->addWidget(badge);
            badges_[id] = badge;
        }
        appliesTo->addRow(chips);
        environmentsFooter_ = footerLine("environmentsFooter", environmentsFooterIcon_, environmentsFooterText_, form);
        form->addWidget(environmentsFooter_);
    }

    // Notes.
    FormSection* notesSection = form->addSection(variableText::notesHeader, variableText::notesFooter);
    notes_ = new QPlainTextEdit;
    notes_->setObjectName(QStringLiteral("variableNotesField"));
    notes_->setAccessibleName(variableText::notesHeader);
    notes_->setPlaceholderText(variableText::notesPlaceholder);
    notes_->setPlainText(viewModel_->notes());
    notes_->setTabChangesFocus(true);
    const int lineHeight = notes_->fontMetrics().lineSpacing();
    notes_->setMinimumHeight(lineHeight * 3 + 12);
    notes_->setMaximumHeight(lineHeight * 6 + 12);
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] { viewModel_->setNotes(editorText(*notes_)); });
    notesSection->addRow(notes_);

    // Delete, for an existing variable.
    if (!viewModel_->isNew()) {
        FormSection* deleteSection = form->addSection();
        auto* remove = new QPushButton(variableText::deleteVariable);
        remove->setObjectName(QStringLiteral("deleteVariableButton"));
        remove->setAccessibleName(variableText::deleteVariable);
        remove->setFlat(true);
        setToneColor(remove, Tone::red);
        connect(remove, &QPushButton::clicked, this, &VariableEditorSheet::requestDelete);
        deleteSection->addRow(remove);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);

    cancel_ = new QAction(variableText::cancel, this);
    cancel_->setObjectName(QStringLiteral("cancelAction"));
    cancel_->setShortcut(QKeySequence::Cancel);
    connect(cancel_, &QAction::triggered, this, &Page::dismiss);
    addToolbarItem(cancel_, ToolbarPlacement::Cancellation);

    save_ = new QAction(viewModel_->confirmTitle(), this);
    save_->setObjectName(QStringLiteral("saveAction"));
    save_->setShortcuts({QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_Return)});
    connect(save_, &QAction::triggered, viewModel_, &VariableEditorViewModel::save);
    addToolbarItem(save_, ToolbarPlacement::Confirmation);

    auto* spinnerAction = new QWidgetAction(this);
    spinnerAction->setObjectName(QStringLiteral("savingIndicator"));
    spinnerAction->setText(QStringLiteral("Saving"));
    spinnerAction->setDefaultWidget(new ActivitySpinner(16, palette().color(QPalette::WindowText)));
    spinner_ = spinnerAction;
    addToolbarItem(spinner_, ToolbarPlacement::Confirmation);

    setTabOrder(key_, value_);
    setTabOrder(value_, secret_);
    // Return saves from the one-line fields and the switch; in the notes it breaks the line (Ctrl+Return
    // saves from anywhere).
    for (QWidget* field : std::initializer_list<QWidget*>{key_, value_, secret_}) confirmOnReturn(field, save_);

    connect(viewModel_, &VariableEditorViewModel::changed, this, &VariableEditorSheet::refresh);
    connect(viewModel_, &VariableEditorViewModel::savingChanged, this, [this](bool saving) {
        cancel_->setEnabled(!saving);
        // Leaving by Back while the save runs would abandon it half-way.
        if (NavigationStack* stack = navigationStack()) stack->backAction()->setEnabled(!saving && stack->depth() > 1);
    });
    connect(viewModel_, &VariableEditorViewModel::saved, this, &Page::dismiss);
    connect(viewModel_, &VariableEditorViewModel::saveFailed, this, [this](const VariableEditorViewModel::SaveFailure& failure) {
        // Closed meanwhile (the save's refresh brought another program's deletion): the window said
        // why it closed, and this page says nothing more.
        if (navigationStack() == nullptr) return;
        if (failure.changedElsewhere) {
            askOverwrite();
            return;
        }
        const std::optional<VariableValidationError>& error = failure.validation;
        QString message = error ? QString::fromStdString(error->errorDescription()) : failure.message;
        if (message.isEmpty()) message = variableText::unknownError;
        if (error && error->recoverySuggestion())
            message += QStringLiteral("\n\n") + QString::fromStdString(*error->recoverySuggestion());
        std::vector<AlertButton> buttons{{variableText::ok, AlertButtonRole::Cancel, {}}};
        if (error && error->existingVariableID()) {
            const Uuid existing = *error->existingVariableID();
            buttons.push_back(
                {variableText::viewExisting, AlertButtonRole::Normal, [this, existing] { openExistingVariable(existing); }});
        }
        this->services().alerts->ask(this, AlertRequest{variableText::cannotSave, variableText::cannotSave, message,
                                                        std::move(buttons), QMessageBox::Warning});
    });
    refresh();
    // Focus given while the page is still hidden does not stick; the key field takes it each time
    // the page comes up (see pageShown), and Tab into the page lands there too.
    setFocusProxy(key_);
    StoreWaitBanner::follow(this, viewModel_->storeLock());
}

VariableEditorSheet::~VariableEditorSheet() = default;

void VariableEditorSheet::pageShown(bool again) {
    Page::pageShown(again);
    key_->setFocus(Qt::OtherFocusReason);
}

bool VariableEditorSheet::isRecordGone() const { return viewModel_->isRecordGone(); }

std::optional<GoneRecordNotice> VariableEditorSheet::goneRecordNotice() const { return viewModel_->goneRecordNotice(); }

void VariableEditorSheet::refresh() {
    const VariableEditorViewModel& model = *viewModel_;
    // The key and the notes change under the fields only when the editor takes the stored record again.
    if (key_->text() != model.key()) key_->setText(model.key());
    if (editorText(*notes_) != model.notes()) notes_->setPlainText(model.notes());
    if (value_->text() != model.value()) value_->setText(model.value());
    value_->setEchoMode(model.isSecret() ? QLineEdit::Password : QLineEdit::Normal);
    value_->setEnabled(model.isLoaded());
    if (secret_->isChecked() != model.isSecret()) secret_->setChecked(model.isSecret());

    if (const auto footer = model.secretFooter())
        showFooter(secretFooter_, secretFooterIcon_, secretFooterText_, *footer);
    else
        secretFooter_->setVisible(false);

    for (const auto& choice : model.environments())
        if (const auto found = badges_.find(choice.id); found != badges_.end()) found->second->setSelected(choice.isSelected);
    if (environmentsFooter_ != nullptr)
        showFooter(environmentsFooter_, environmentsFooterIcon_, environmentsFooterText_, model.environmentsFooter());

    const bool saving = model.isSaving();
    save_->setVisible(!saving);
    save_->setEnabled(model.canSave());
    spinner_->setVisible(saving);
    key_->setReadOnly(saving);
    value_->setReadOnly(saving);
    secret_->setEnabled(!saving);
    notes_->setReadOnly(saving);
}

void VariableEditorSheet::askOverwrite() {
    services().alerts->ask(
        this, AlertRequest{variableText::changedElsewhereTitle,
                           variableText::changedElsewhereMessage(viewModel_->key()),
                           variableText::changedElsewhereQuestion,
                           {{variableText::cancel, AlertButtonRole::Cancel, {}},
                            {variableText::keepTheirChange, AlertButtonRole::Normal, [this] { viewModel_->keepStoredVersion(); }},
                            {variableText::overwrite, AlertButtonRole::Destructive, [this] { viewModel_->overwrite(); }}},
                           QMessageBox::Warning});
}

void VariableEditorSheet::keyEdited(const QString& text) {
    // Normalise what was typed and keep the cursor where it was relative to the typed text.
    const int cursor = key_->cursorPosition();
    const QString normalized = viewModel_->setKeyTyped(text);
    if (normalized == text) return;
    const int newCursor = static_cast<int>(VariableEditorViewModel::normalizedKey(text.left(cursor)).size());
    key_->setText(normalized);
    key_->setCursorPosition(newCursor);
}

void VariableEditorSheet::requestDelete() {
    services().alerts->ask(this, AlertRequest{variableText::deleteVariable,
                                              variableText::deleteVariable,
                                              variableText::deleteVariableConfirmMessage,
                                              {{variableText::cancel, AlertButtonRole::Cancel, {}},
                                               {variableText::deleteItem, AlertButtonRole::Destructive,
                                                [this] {
                                                    viewModel_->deleteVariable([this](const auto& outcome) {
                                                        if (outcome.deleted) {
                                                            dismiss();
                                                            return;
                                                        }
                                                        if (outcome.errorMessage.empty()) return;
                                                        services().alerts->inform(this, variableText::deleteFailedTitle,
                                                                                  QString::fromStdString(outcome.errorMessage));
                                                    });
                                                }}},
                                              QMessageBox::Warning});
}

void VariableEditorSheet::openExistingVariable(const Uuid& id) {
    const std::shared_ptr<Variable> existing = viewModel_->existingVariable(id);
    NavigationStack* stack = navigationStack();
    if (!existing || stack == nullptr) return;
    const VariableRoute route = VariableRoute::variableEditor(viewModel_->project(), viewModel_->currentEnvironment(), existing);
    // This editor gives way to the existing variable's, on the same stack.
    dismiss();
    stack->pushRoute(route);
}

} // namespace tolvo::app
