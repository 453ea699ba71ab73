/*
 * Builds the environment editor page over EnvironmentEditorViewModel in one of two shapes. In view
 * mode the name and icon are read-only labels under a lock notice and there is no confirm action;
 * otherwise a name field and an icon grid are bound both ways to the view model, and the confirm
 * action follows canSave. A delete section appears only when canDelete. Save and delete pass the
 * view model a callback: done dismisses the page, failed shows an alert, and any other outcome
 * leaves the page as it is.
 */
#include "Tolvo/Screens/Environments/EnvironmentEditorPage.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "Tolvo/Screens/Environments/EnvironmentEditorViewModel.hpp"
#include "Tolvo/Screens/Environments/EnvironmentIconGrid.hpp"
#include "Tolvo/Screens/Environments/EnvironmentText.hpp"
#include "Tolvo/UI/UIText.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/SettingsForm.hpp"
#include "Tolvo/UI/StoreWaitBanner.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace {

// The symbol of 24 inside a tile of 44 leaves 10 pixels on each side.
constexpr int tileSize = 44;
constexpr int tileSymbolSize = 24;

// The fixed icon of a default environment: the symbol on the accent colour at a fifth of its strength.
QPixmap defaultIconTile(const QString& symbol, const QPalette& palette, qreal devicePixelRatio) {
    QColor fill = palette.color(QPalette::Highlight);
    fill.setAlphaF(0.2);
    return symbolOnTile(symbol, tileSize, tileSymbolSize, fill, 8, palette, devicePixelRatio);
}

} // namespace

EnvironmentEditorPage::EnvironmentEditorPage(const AppServices& services, std::shared_ptr<Project> project,
                                             std::shared_ptr<EnvironmentGroup> environment, QWidget* parent)
    : Page(services, parent),
      viewModel_(new EnvironmentEditorViewModel(*services.modelContext, services.keychain, services.background,
                                                std::move(project), std::move(environment), this)) {
    setObjectName(QStringLiteral("environmentEditorPage"));
    setTitle(viewModel_->title());
    // Decides the whole layout: labels and no confirm action when viewing, editable controls
    // otherwise.
    const bool viewing = viewModel_->mode() == EnvironmentEditorViewModel::Mode::view;

    auto* form = SettingsForm::fillingPage(this);
    form->setObjectName(QStringLiteral("environmentEditorForm"));

    if (viewing) form->addNamedSection(QStringLiteral("defaultEnvironmentSection"), QString())->addRow(buildDefaultNotice());

    FormSection* nameSection = form->addNamedSection(QStringLiteral("environmentNameSection"), QString());
    if (viewing) {
        auto* row = new QWidget(nameSection);
        auto* label = plainLabel(environmentText::nameLabel, row);
        label->setObjectName(QStringLiteral("environmentNameLabel"));
        nameValue_ = plainLabel({}, row);
        nameValue_->setObjectName(QStringLiteral("environmentNameValue"));
        // Lets the read-only name be selected and copied.
        nameValue_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        showCaptionedValue(nameValue_, environmentText::nameLabel, viewModel_->name());
        setSecondaryTextColor(nameValue_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->addWidget(label);
        layout->addStretch(1);
        layout->addWidget(nameValue_);
        nameSection->addRow(row);
    } else {
        // nameField_ and grid_ exist only outside view mode; the methods that use them check for
        // null.
        nameField_ = new QLineEdit(nameSection);
        nameField_->setObjectName(QStringLiteral("environmentNameField"));
        nameField_->setPlaceholderText(environmentText::namePrompt);
        nameField_->setAccessibleName(environmentText::namePrompt);
        nameField_->setFrame(false);
        nameField_->setText(viewModel_->name());
        nameSection->addRow(nameField_);
        nameSection->setFooter(environmentText::nameFooter);
    }

    FormSection* iconSection = form->addNamedSection(QStringLiteral("environmentIconSection"), environmentText::iconHeader);
    if (viewing) {
        iconSection->addRow(buildDefaultIconRow());
    } else {
        grid_ = new EnvironmentIconGrid(iconSection);
        grid_->setAccessibleName(environmentText::iconHeader);
        grid_->setSelectedIcon(viewModel_->selectedIcon());
        grid_->setIcons(viewModel_->suggestedIcons());
        iconSection->addRow(grid_);
        // The grid reports a pick to the view model, and the view model's later changes to the
        // selected or suggested icons are pushed back into the grid.
        connect(grid_, &EnvironmentIconGrid::iconChosen, viewModel_, &EnvironmentEditorViewModel::setSelectedIcon);
        connect(viewModel_, &EnvironmentEditorViewModel::selectedIconChanged, grid_, &EnvironmentIconGrid::setSelectedIcon);
        connect(viewModel_, &EnvironmentEditorViewModel::suggestedIconsChanged, grid_, &EnvironmentIconGrid::setIcons);
    }

    if (viewModel_->canDelete()) {
        FormSection* deleteSection = form->addNamedSection(QStringLiteral("deleteEnvironmentSection"), QString());
        deleteButton_ = new QPushButton(SymbolIcon::icon(QStringLiteral("trash"), QColor(0xE5, 0x39, 0x35)),
                                        environmentText::deleteEnvironmentButton, deleteSection);
        deleteButton_->setObjectName(QStringLiteral("deleteEnvironmentButton"));
        deleteButton_->setFlat(true);
        deleteButton_->setStyleSheet(QStringLiteral("QPushButton { color: #E53935; text-align: left; padding: 4px 0; }"));
        // Keeps the button from being made a default button that Return could press.
        deleteButton_->setAutoDefault(false);
        connect(deleteButton_, &QPushButton::clicked, this, &EnvironmentEditorPage::requestDelete);
        deleteSection->addRow(deleteButton_);
        deleteSection->setFooter(environmentText::deleteEnvironmentFooter);
    }

    cancel_ = addCancelAction(viewModel_->cancelTitle());

    if (!viewing) {
        confirm_ = addConfirmAction(viewModel_->confirmTitle());
        // Set once here because canSaveChanged reports only later changes.
        confirm_->setEnabled(viewModel_->canSave());
        connect(confirm_, &QAction::triggered, this, &EnvironmentEditorPage::save);
        connect(viewModel_, &EnvironmentEditorViewModel::canSaveChanged, confirm_, &QAction::setEnabled);

        connect(nameField_, &QLineEdit::textChanged, viewModel_, &EnvironmentEditorViewModel::setName);
        connect(nameField_, &QLineEdit::returnPressed, this, [this] {
            // Return saves only when the confirm action would be enabled.
            if (viewModel_->canSave()) save();
        });
        connect(viewModel_, &EnvironmentEditorViewModel::nameChanged, nameField_, [this](const QString& name) {
            // The guard skips the view model's echo of the name just typed, so the field's text
            // and cursor are not reset and textChanged does not fire again.
            if (nameField_->text() != name) nameField_->setText(name);
        });
        // Focusing the page puts the focus in the name field.
        setFocusProxy(nameField_);
        // Replaced icon buttons have no place in the tab order yet, so it is rebuilt each time.
        connect(grid_, &EnvironmentIconGrid::iconsReplaced, this, &EnvironmentEditorPage::orderKeyboardFocus);
        orderKeyboardFocus();
    }
    StoreWaitBanner::follow(this, viewModel_->storeLock());
}

void EnvironmentEditorPage::orderKeyboardFocus() {
    // In view mode there is neither field nor grid to order.
    if (nameField_ == nullptr || grid_ == nullptr) return;
    QWidget* previous = nameField_;
    // Chains the name field, each icon button in grid order and then the delete button.
    for (IconButton* button : grid_->buttons()) {
        setTabOrder(previous, button);
        previous = button;
    }
    if (deleteButton_ != nullptr) setTabOrder(previous, deleteButton_);
}

QWidget* EnvironmentEditorPage::buildDefaultNotice() {
    auto* row = new QWidget(this);
    auto* lock = plainLabel({}, row);
    lock->setObjectName(QStringLiteral("defaultEnvironmentLock"));
    lock->setAccessibleName(environmentText::lockedBadge);
    lock->setPixmap(
        SymbolIcon::pixmap(QStringLiteral("lock.fill"), QSize(18, 18), QColor(0xFF, 0x95, 0x00), devicePixelRatioF()));
    auto* title = plainLabel(environmentText::defaultEnvironmentTitle, row);
    title->setObjectName(QStringLiteral("defaultEnvironmentTitle"));
    title->setFont(fontFor(TextStyle::Subheadline, FontDesign::Default, QFont::Medium));
    auto* message = plainLabel(environmentText::defaultEnvironmentMessage, row);
    message->setObjectName(QStringLiteral("defaultEnvironmentMessage"));
    message->setFont(fontFor(TextStyle::Caption));
    message->setWordWrap(true);
    setSecondaryTextColor(message);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(message);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(lock, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    return row;
}

QWidget* EnvironmentEditorPage::buildDefaultIconRow() {
    auto* row = new QWidget(this);
    defaultIcon_ = plainLabel({}, row);
    defaultIcon_->setObjectName(QStringLiteral("environmentDefaultIcon"));
    defaultIcon_->setFixedSize(tileSize, tileSize);
    // The tile is drawn once, with the palette and pixel ratio current at build time.
    defaultIcon_->setPixmap(defaultIconTile(viewModel_->selectedIcon(), palette(), devicePixelRatioF()));
    // The label shows only a pixmap, so screen readers get the symbol's spoken name.
    defaultIcon_->setAccessibleName(SymbolIcon::spokenName(viewModel_->selectedIcon()));
    auto* label = plainLabel(environmentText::defaultIconLabel, row);
    label->setObjectName(QStringLiteral("environmentDefaultIconLabel"));
    setSecondaryTextColor(label);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(defaultIcon_);
    layout->addWidget(label, 1);
    return row;
}

bool EnvironmentEditorPage::isRecordGone() const { return viewModel_->isRecordGone(); }

std::optional<GoneRecordNotice> EnvironmentEditorPage::goneRecordNotice() const {
    const auto& environment = viewModel_->environment();
    auto notice = GoneRecordNotice::forRecords(viewModel_->project().get(), environment.get());
    // A new environment's name is typed from nothing.
    if (notice)
        notice->keepTyped(uiText::copyTypedName, viewModel_->name(),
                          environment ? QString::fromStdString(environment->name()) : QString());
    return notice;
}

void EnvironmentEditorPage::pageShown(bool again) {
    // Reloads from the view model only when the page is shown again, not on its first showing.
    if (again) viewModel_->load();
    // Only the edit shape has a field to focus.
    if (nameField_ != nullptr) nameField_->setFocus();
}

void EnvironmentEditorPage::save() {
    viewModel_->save([this](const EnvironmentEditorViewModel::Result& result) {
        // Outcomes other than done and failed keep the page open without an alert.
        if (result.outcome == EnvironmentEditorViewModel::Outcome::done)
            dismiss();
        else if (result.outcome == EnvironmentEditorViewModel::Outcome::failed)
            services().alerts->inform(this, environmentText::saveFailedTitle, result.error);
    });
}

void EnvironmentEditorPage::requestDelete() {
    // Guards calls made while deleting is not allowed, not only the button's clicks.
    if (!viewModel_->canDelete()) return;
    const QString title = viewModel_->deleteConfirmationTitle();
    AlertRequest request{title,
                         title,
                         environmentText::deleteConfirmationMessage,
                         {{environmentText::cancel, AlertButtonRole::Cancel},
                          {environmentText::deleteConfirm, AlertButtonRole::Destructive,
                           [this] {
                               // The deletion runs only from the destructive button after
                               // confirmation; the cancel button does nothing.
                               viewModel_->deleteEnvironment([this](const EnvironmentEditorViewModel::Result& result) {
                                   if (result.outcome == EnvironmentEditorViewModel::Outcome::done)
                                       dismiss();
                                   else if (result.outcome == EnvironmentEditorViewModel::Outcome::failed)
                                       services().alerts->inform(this, environmentText::deleteFailedTitle, result.error);
                               });
                           }}},
                         QMessageBox::Warning};
    services().alerts->ask(this, request);
}

} // namespace tolvo::app
