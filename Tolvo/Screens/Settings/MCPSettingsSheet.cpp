#include "Tolvo/Screens/Settings/MCPSettingsSheet.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tolvo/Screens/Settings/MCPSettingsViewModel.hpp"
#include "Tolvo/UI/SettingsForm.hpp"
#include "Tolvo/Screens/Settings/SettingsText.hpp"
#include "Tolvo/UI/ActivitySpinner.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/FileDialogPresenter.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {

namespace text = settingsText::mcp;

namespace {

// A row of a label with its symbol on the left and `trailing` on the right.
QWidget* labelledRow(const QString& symbol, const QString& title, QWidget* trailing, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(symbolLabel(symbol, 16, Tone::primary, row));
    layout->addWidget(formLabel(title, systemFont(15, QFont::Medium), QString(), row), 1);
    trailing->setParent(row);
    layout->addWidget(trailing);
    return row;
}

} // namespace

MCPAutoConfig::Environment MCPSettingsSheet::systemEnvironment(const AppServices& services) {
    MCPAutoConfig::Environment environment = MCPAutoConfig::systemEnvironment();
    if (services.preferences != nullptr) environment.preferences = *services.preferences;
    return environment;
}

MCPSettingsSheet::MCPSettingsSheet(const AppServices& services, MCPAutoConfig::Environment environment, TimerFactory timers,
                                   QWidget* parent)
    : Page(services, parent) {
    setObjectName(QStringLiteral("MCPSettingsView"));
    setTitle(text::title);

    // The folder question, when the home folder's file cannot be written directly.
    MCPAutoConfig::FolderRequest askForFolder;
    if (services.fileDialogs != nullptr) {
        const QString home = QString::fromStdString(environment.homeDirectory.string());
        askForFolder = [this, home](MCPAutoConfig::FolderAnswer answer) {
            FileDialogRequest request;
            request.kind = FileDialogKind::ChooseFolder;
            request.title = MCPAutoConfig::folderPanelTitle;
            request.message = MCPAutoConfig::folderPanelMessage;
            request.acceptLabel = MCPAutoConfig::folderPanelPrompt;
            request.directory = home;
            this->services().fileDialogs->choose(this, request, [answer](const std::optional<QString>& path) {
                answer(path ? std::optional<std::filesystem::path>(path->toStdString()) : std::nullopt);
            });
        };
    }
    model_ = new MCPSettingsViewModel(std::move(environment), *services.background, services.clipboard, std::move(askForFolder),
                                      std::move(timers), this);

    auto* form = SettingsForm::fillingPage(this);

    // Status.
    FormSection* status = form->addSection(text::statusHeader);
    auto* statusRow = new QWidget;
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusIcon_ = symbolLabel(QStringLiteral("terminal"), 22, Tone::orange, statusRow);
    statusIcon_->setObjectName(QStringLiteral("mcpStatusIcon"));
    statusIcon_->setFixedWidth(32);
    statusLayout->addWidget(statusIcon_);
    auto* statusColumn = new QVBoxLayout;
    statusColumn->setSpacing(4);
    statusColumn->addWidget(
        formLabel(text::serverName, systemFont(17, QFont::DemiBold), QStringLiteral("mcpServerName"), statusRow));
    statusText_ = formLabel(QString(), systemFont(12), QStringLiteral("mcpStatusText"), statusRow);
    statusColumn->addWidget(statusText_);
    statusLayout->addLayout(statusColumn, 1);
    configuredCheckmark_ = symbolLabel(QStringLiteral("checkmark.circle.fill"), 18, Tone::green, statusRow);
    configuredCheckmark_->setObjectName(QStringLiteral("mcpConfiguredCheckmark"));
    statusLayout->addWidget(configuredCheckmark_);
    status->addRow(statusRow);

    // Details.
    detailsSection_ = form->addSection(text::detailsHeader);
    claudeState_ = formLabel(QString(), systemFont(12), QStringLiteral("claudeCodeState"), nullptr);
    detailsSection_->addRow(labelledRow(QStringLiteral("apple.terminal"), text::claudeCode, claudeState_, nullptr));
    binaryPathRow_ = new QWidget;
    binaryPathRow_->setObjectName(QStringLiteral("binaryPathRow"));
    auto* pathColumn = new QVBoxLayout(binaryPathRow_);
    pathColumn->setContentsMargins(0, 0, 0, 0);
    pathColumn->setSpacing(4);
    pathColumn->addWidget(labelledRow(QStringLiteral("gearshape.2"), text::binaryPath, new QWidget, binaryPathRow_));
    binaryPath_ = formLabel(QString(), systemFont(15, QFont::Normal, FontDesign::Monospaced), QStringLiteral("binaryPathText"),
                            binaryPathRow_);
    binaryPath_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    binaryPath_->setFocusPolicy(Qt::StrongFocus);
    setSecondaryTextColor(binaryPath_);
    pathColumn->addWidget(binaryPath_);
    detailsSection_->addRow(binaryPathRow_);
    auto* configFile = formLabel(text::configFilePath, systemFont(15, QFont::Normal, FontDesign::Monospaced),
                                 QStringLiteral("configFileText"), nullptr);
    setSecondaryTextColor(configFile);
    detailsSection_->addRow(labelledRow(QStringLiteral("doc.text"), text::configFile, configFile, nullptr));

    // Actions.
    actionsSection_ = form->addSection(text::actionsHeader);
    actionsSection_->footerLabel()->setObjectName(QStringLiteral("actionsFooter"));
    configureRow_ = new QWidget;
    auto* configureLayout = new QHBoxLayout(configureRow_);
    configureLayout->setContentsMargins(0, 0, 0, 0);
    configureButton_ =
        formButton(QStringLiteral("bolt.fill"), text::configureAutomatically, "configureButton", Tone::primary, configureRow_);
    configureSpinner_ = new ActivitySpinner(14, palette().color(QPalette::WindowText), configureRow_);
    configureLayout->addWidget(configureButton_, 1);
    configureLayout->addWidget(configureSpinner_);
    actionsSection_->addRow(configureRow_);
    copyRow_ = new QWidget;
    auto* copyLayout = new QHBoxLayout(copyRow_);
    copyLayout->setContentsMargins(0, 0, 0, 0);
    copyButton_ =
        formButton(QStringLiteral("doc.on.clipboard"), text::copySetupCommand, "copySetupCommandButton", Tone::primary, copyRow_);
    // The confirmation says "Copied" in words as well, on screen and to a reader.
    copiedCheckmark_ = new QWidget(copyRow_);
    copiedCheckmark_->setObjectName(QStringLiteral("copiedCheckmark"));
    auto* copiedLayout = new QHBoxLayout(copiedCheckmark_);
    copiedLayout->setContentsMargins(0, 0, 0, 0);
    copiedLayout->setSpacing(4);
    copiedLayout->addWidget(symbolLabel(QStringLiteral("checkmark"), 14, Tone::green, copiedCheckmark_));
    auto* copiedText = formLabel(settingsText::copied, systemFont(12), QStringLiteral("copiedText"), copiedCheckmark_);
    copiedText->setWordWrap(false);
    setToneColor(copiedText, Tone::green);
    copiedLayout->addWidget(copiedText);
    copiedCheckmark_->setVisible(false);
    copyLayout->addWidget(copyButton_, 1);
    copyLayout->addWidget(copiedCheckmark_);
    actionsSection_->addRow(copyRow_);
    removeButton_ =
        formButton(QStringLiteral("trash"), text::removeConfiguration, "removeConfigurationButton", Tone::red, nullptr);
    actionsSection_->addRow(removeButton_);
    connect(configureButton_, &QPushButton::clicked, model_, &MCPSettingsViewModel::configure);
    connect(copyButton_, &QPushButton::clicked, model_, &MCPSettingsViewModel::copySetupCommand);
    connect(removeButton_, &QPushButton::clicked, this, &MCPSettingsSheet::confirmRemoval);

    // How it works, on this system.
    FormSection* howItWorks = form->addSection(text::howItWorksHeader);
    howItWorks->addRow(informationRow(QStringLiteral("square.stack.3d.up"), text::sharedStorage, text::sharedStorageDetail,
                                      QStringLiteral("sharedStorageRow"), nullptr));
    howItWorks->addRow(informationRow(QStringLiteral("key.fill"), text::secretAccess, text::secretAccessDetail,
                                      QStringLiteral("secretAccessRow"), nullptr));
    howItWorks->addRow(informationRow(QStringLiteral("arrow.left.arrow.right"), text::stdioTransport, text::stdioTransportDetail,
                                      QStringLiteral("stdioTransportRow"), nullptr));

    auto* refresh = new QAction(SymbolIcon::icon(QStringLiteral("arrow.clockwise")), text::refresh, this);
    refresh->setObjectName(QStringLiteral("refreshAction"));
    refresh->setShortcuts({QKeySequence::Refresh, QKeySequence(Qt::CTRL | Qt::Key_R)});
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QAction::triggered, model_, &MCPSettingsViewModel::refresh);
    addToolbarItem(refresh, ToolbarPlacement::Cancellation);
    addAction(refresh);
    addDoneAction(settingsText::done);

    connect(model_, &MCPSettingsViewModel::changed, this, &MCPSettingsSheet::showState);
    connect(model_, &MCPSettingsViewModel::copiedCheckChanged, this, &MCPSettingsSheet::showCopied);
    showState();
    // The status as it is now; the sheet is made anew each time it opens.
    model_->refresh();
}

void MCPSettingsSheet::showState() {
    setSymbol(statusIcon_, model_->statusSymbol(), 22, model_->statusTone());
    statusText_->setText(model_->statusText());
    setToneColor(statusText_, model_->statusTone());
    configuredCheckmark_->setVisible(model_->isConfigured());

    const bool detected = model_->isClaudeDetected();
    claudeState_->setText(detected ? text::detected : text::notFound);
    setToneColor(claudeState_, detected ? Tone::green : Tone::secondary);
    const auto path = model_->binaryPath();
    binaryPath_->setText(path.value_or(QString()));
    detailsSection_->setRowVisible(binaryPathRow_, path.has_value());

    actionsSection_->setRowVisible(configureRow_, model_->showsConfigureButton());
    configureButton_->setEnabled(model_->canConfigure());
    configureSpinner_->setVisible(model_->isConfiguring());
    actionsSection_->setRowVisible(copyRow_, model_->showsCopyButton());
    actionsSection_->setRowVisible(removeButton_, model_->showsRemoveButton());
    removeButton_->setEnabled(!model_->isBusy());
    actionsSection_->setFooter(model_->actionsFooter());
}

void MCPSettingsSheet::showCopied(bool shown) {
    copiedCheckmark_->setVisible(shown);
    // The button keeps the focus after a press: a reader hears the confirmation through it.
    copyButton_->setAccessibleDescription(shown ? settingsText::copied : QString());
}

void MCPSettingsSheet::confirmRemoval() {
    if (services().alerts == nullptr) return;
    AlertRequest request{text::removeConfirmationTitle,
                         text::removeConfirmationTitle,
                         text::removeConfirmationMessage,
                         {{settingsText::cancel, AlertButtonRole::Cancel, {}},
                          {text::remove, AlertButtonRole::Destructive, [this] { model_->removeConfiguration(); }}},
                         QMessageBox::Warning};
    services().alerts->ask(this, request);
}

} // namespace tolvo::app
