/*
 * Builds and drives the import page, a stacked widget holding the input form, the conflict screen
 * and the result, with the view model as the single source of state. Editor edits go to the view
 * model through `setInputText`. The view model's `inputTextReplaced` writes text back into the
 * editor, and `settingText_` stops that write from echoing. Every `changed` signal runs `sync`,
 * which picks the page to show, then refreshes the header, badge, options, preview and empty
 * state, and finally lets `syncToolbar` swap the toolbar actions. Drags and drops on the editor's
 * viewport are caught by the event filter and passed to the view model as a file path or as text.
 */
#include "Tolvo/Screens/Import/ImportSheet.hpp"

#include <initializer_list>
#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringListModel>
#include <QUrl>
#include <QVBoxLayout>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "Tolvo/Services/Clipboard.hpp"
#include "Tolvo/Screens/Import/ConflictResolutionView.hpp"
#include "Tolvo/Screens/Import/ImportPreviewModel.hpp"
#include "Tolvo/Screens/Import/ImportText.hpp"
#include "Tolvo/Screens/Import/ImportViewModel.hpp"
#include "Tolvo/Services/SingleShotTimer.hpp"
#include "Tolvo/UI/UIText.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/ActivitySpinner.hpp"
#include "Tolvo/UI/Badge.hpp"
#include "Tolvo/UI/EditorText.hpp"
#include "Tolvo/UI/EmptyStateView.hpp"
#include "Tolvo/UI/FileDialogPresenter.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/StoreWaitBanner.hpp"
#include "Tolvo/UI/MonospacePlainTextEdit.hpp"
#include "Tolvo/UI/RecordList.hpp"
#include "Tolvo/UI/ScrollingContent.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"
#include "Tolvo/UI/ReadablePalette.hpp"

namespace tolvo::app {

namespace text = importText;

namespace {

// Page indices in the stack; they match the order in which the constructor adds the three pages,
// so a new page must be added in the same position.
enum ContentIndex { formIndex = 0, conflictsIndex = 1, resultIndex = 2 };

// A flat footnote-sized button for the form's footer row, named so it can be found by its object
// name.
QPushButton* footerButton(const QString& title, const char* name, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(fontFor(TextStyle::Footnote));
    button->setFlat(true);
    return button;
}

// Symbol name for a recognised format; `unknown` falls through to an empty string, and `sync` only
// calls this when the format is known.
QString formatSymbol(ParseFormat format) {
    switch (format) {
    case ParseFormat::dotenv: return text::dotenvSymbol;
    case ParseFormat::json: return text::jsonSymbol;
    case ParseFormat::yaml: return text::yamlSymbol;
    case ParseFormat::unknown: break;
    }
    return {};
}

// Passes the explicit length to the conversion, so the view need not be null-terminated.
QString qText(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

// The view model is created before the actions because every action, except the plain cancel,
// connects to one of its slots.
ImportSheet::ImportSheet(const AppServices& services, std::shared_ptr<Project> project,
                         std::shared_ptr<EnvironmentGroup> environment, std::unique_ptr<SingleShotTimer> resultTimer,
                         Clipboard* clipboard, QWidget* parent)
    : Page(services, parent) {
    setObjectName(QStringLiteral("ImportSheet"));
    // With no clipboard given, the sheet creates and owns a system clipboard in `ownClipboard_`;
    // the view model receives only the raw pointer in either case.
    if (clipboard == nullptr) {
        ownClipboard_ = std::make_unique<SystemClipboard>();
        clipboard = ownClipboard_.get();
    }
    // A test can pass its own timer; otherwise a real single-shot timer closes the result page.
    if (!resultTimer) resultTimer = std::make_unique<QtSingleShotTimer>();
    viewModel_ = new ImportViewModel(*services.modelContext, services.keychain, *services.background, clipboard,
                                     std::move(resultTimer), std::move(project), std::move(environment), this);

    // Three actions share Ctrl+Return and two share the Cancel key. `syncToolbar` disables every
    // action not on the current page, so only one of each pair can fire.
    cancel_ = new QAction(text::cancel, this);
    cancel_->setObjectName(QStringLiteral("cancelAction"));
    cancel_->setShortcut(QKeySequence::Cancel);
    connect(cancel_, &QAction::triggered, this, &Page::dismiss);
    import_ = new QAction(this);
    import_->setObjectName(QStringLiteral("importAction"));
    import_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    connect(import_, &QAction::triggered, viewModel_, &ImportViewModel::startImport);
    conflictCancel_ = new QAction(text::cancel, this);
    conflictCancel_->setObjectName(QStringLiteral("conflictCancelAction"));
    conflictCancel_->setShortcut(QKeySequence::Cancel);
    connect(conflictCancel_, &QAction::triggered, viewModel_, &ImportViewModel::cancelConflicts);
    conflictImport_ = new QAction(text::confirmImport, this);
    conflictImport_->setObjectName(QStringLiteral("conflictImportAction"));
    conflictImport_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    connect(conflictImport_, &QAction::triggered, viewModel_, &ImportViewModel::runImport);
    done_ = new QAction(text::done, this);
    done_->setObjectName(QStringLiteral("doneAction"));
    done_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    connect(done_, &QAction::triggered, viewModel_, &ImportViewModel::done);
    // Shortcuts fire only while focus is inside this sheet, so another page's keys don't trigger
    // this import.
    for (QAction* action : {cancel_, import_, conflictCancel_, conflictImport_, done_}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }

    // Pages go in as form, conflicts, result, the same order as `ContentIndex`.
    stack_ = new QStackedWidget(this);
    auto* form = new QWidget;
    buildForm(form);
    // In a short window the form scrolls as a whole, the preview included, instead of running off
    // the bottom; in a tall one it fills the page.
    stack_->addWidget(scrollingContent(form, QStringLiteral("importFormScroll"), stack_));
    conflictView_ = new ConflictResolutionView(*viewModel_, stack_);
    stack_->addWidget(conflictView_);
    auto* result = new QWidget(stack_);
    buildResult(result);
    stack_->addWidget(result);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    // May return null; `sync` checks for that before using it.
    storeWait_ = StoreWaitBanner::addTo(this);

    connect(viewModel_, &ImportViewModel::changed, this, &ImportSheet::sync);
    // The guard keeps the editor's `textChanged` handler from sending the replaced text straight
    // back to the view model.
    connect(viewModel_, &ImportViewModel::inputTextReplaced, this, [this] {
        settingText_ = true;
        editor_->setPlainText(viewModel_->inputText());
        settingText_ = false;
    });
    connect(viewModel_, &ImportViewModel::dismissRequested, this, &Page::dismiss);
    // `shownContent_` starts at -1, so this first call always selects a page, sets the title and
    // fills the toolbar.
    sync();
}

ImportSheet::~ImportSheet() = default;

// True when either record is missing, marked deleted or no longer attached to a model context; any
// one of these is enough.
bool ImportSheet::isRecordGone() const {
    const auto& project = viewModel_->project();
    const auto& environment = viewModel_->environment();
    return !project || !environment || project->isDeleted() || environment->isDeleted() || project->modelContext() == nullptr ||
           environment->modelContext() == nullptr;
}

// A notice exists only when one of the records is gone. Before an import has a result, the typed
// text is attached so it can still be copied.
std::optional<GoneRecordNotice> ImportSheet::goneRecordNotice() const {
    auto notice = GoneRecordNotice::forRecords(viewModel_->project().get(), viewModel_->environment().get());
    // Once imported, the text is in the store (or was refused there); before, it is only here. It
    // may hold secrets, so it is copied as one.
    if (notice && !viewModel_->importResult()) notice->keepTyped(uiText::copyTypedText, viewModel_->inputText(), QString(), true);
    return notice;
}

// Lays out, top to bottom: the header, the editor with its placeholder, the footer buttons, the
// file message, the options, the preview and the empty state. `sync` decides which of them are
// visible.
void ImportSheet::buildForm(QWidget* form) {
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);

    // Header: the file's name or "Content", then the format badge.
    auto* header = new QWidget(form);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    // Shown by `sync` only when the text came from a named file.
    headerIcon_ = plainLabel({}, header);
    headerIcon_->setPixmap(
        SymbolIcon::pixmap(text::fileSymbol, QSize(14, 14), palette().color(QPalette::Text), devicePixelRatioF()));
    markDecorative(headerIcon_);
    header_ = plainLabel(text::contentHeader, header);
    header_->setObjectName(QStringLiteral("editorHeader"));
    setSecondaryTextColor(header_);
    // Its visibility follows `isImporting` in `sync`.
    busy_ = new ActivitySpinner(14, etherealSecondary(palette()), header);
    badge_ = new QWidget(header);
    badge_->setObjectName(QStringLiteral("formatBadge"));
    auto* badgeRow = new QHBoxLayout(badge_);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(4);
    badgeIcon_ = plainLabel({}, badge_);
    markDecorative(badgeIcon_);
    badgeText_ = plainLabel({}, badge_);
    badgeText_->setObjectName(QStringLiteral("formatBadgeText"));
    badgeText_->setFont(fontFor(TextStyle::Caption));
    setSecondaryTextColor(badgeText_);
    badgeRow->addWidget(badgeIcon_);
    badgeRow->addWidget(badgeText_);
    headerRow->addWidget(headerIcon_);
    headerRow->addWidget(header_);
    headerRow->addStretch(1);
    headerRow->addWidget(busy_);
    headerRow->addWidget(badge_);
    column->addWidget(header);

    // The drop zone: the editor with the placeholder showing through while it is empty.
    editor_ = new MonospacePlainTextEdit(form);
    editor_->setObjectName(QStringLiteral("importEditor"));
    editor_->setAccessibleName(text::editorName);
    editor_->setFont(fontFor(TextStyle::Body, FontDesign::Monospaced));
    editor_->setMinimumHeight(120);
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->setTabChangesFocus(true);
    // Drag and resize events reach the viewport rather than the scroll area itself, so the filter
    // and the drop flag go on the viewport.
    editor_->viewport()->installEventFilter(this);
    editor_->viewport()->setAcceptDrops(true);
    // Each user edit sends the whole editor text to the view model, which reparses it.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingText_) viewModel_->setInputText(editorText(*editor_));
    });
    // Parented to the viewport so it sits over the text area; it is kept at the viewport's size on
    // every resize and in `sync`.
    placeholder_ = new QWidget(editor_->viewport());
    placeholder_->setObjectName(QStringLiteral("importPlaceholder"));
    // Clicks pass through the placeholder to the editor underneath, so the empty editor can still
    // take focus and typing.
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* placeholderColumn = new QVBoxLayout(placeholder_);
    placeholderColumn->setContentsMargins(8, 24, 8, 8);
    placeholderColumn->setSpacing(8);
    auto* placeholderIcon = plainLabel({}, placeholder_);
    placeholderIcon->setAlignment(Qt::AlignHCenter);
    placeholderIcon->setPixmap(
        SymbolIcon::pixmap(text::placeholderSymbol, QSize(28, 28), etherealTertiary(palette()), devicePixelRatioF()));
    markDecorative(placeholderIcon);
    auto* placeholderText = plainLabel(text::placeholder, placeholder_);
    placeholderText->setObjectName(QStringLiteral("importPlaceholderText"));
    placeholderText->setAlignment(Qt::AlignHCenter);
    placeholderText->setWordWrap(true);
    QPalette tertiary = placeholderText->palette();
    // Inside the editor's viewport a label draws with the Text role, so both roles are set.
    tertiary.setColor(QPalette::WindowText, etherealTertiary(palette()));
    tertiary.setColor(QPalette::Text, etherealTertiary(palette()));
    placeholderText->setPalette(tertiary);
    placeholderText->setFont(fontFor(TextStyle::Body));
    placeholderColumn->addWidget(placeholderIcon);
    placeholderColumn->addWidget(placeholderText);
    placeholderColumn->addStretch(1);
    // Stretch 2 for the editor against 3 for the preview and the empty state, so a tall window
    // gives the list the larger share.
    column->addWidget(editor_, 2);

    // Footer: paste, open, clear.
    auto* footer = new QWidget(form);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    auto* paste = footerButton(text::pasteFromClipboard, "pasteButton", footer);
    connect(paste, &QPushButton::clicked, viewModel_, &ImportViewModel::pasteFromClipboard);
    auto* open = footerButton(text::importFile, "importFileButton", footer);
    connect(open, &QPushButton::clicked, this, &ImportSheet::chooseFile);
    clear_ = footerButton(text::clear, "clearButton", footer);
    setSecondaryTextColor(clear_);
    connect(clear_, &QPushButton::clicked, viewModel_, &ImportViewModel::clearInput);
    footerRow->addWidget(paste);
    footerRow->addStretch(1);
    footerRow->addWidget(open);
    footerRow->addStretch(1);
    footerRow->addWidget(clear_);
    column->addWidget(footer);
    // Hidden by `sync` whenever the view model's file message is empty.
    fileMessage_ = plainLabel({}, form);
    fileMessage_->setObjectName(QStringLiteral("fileMessage"));
    fileMessage_->setWordWrap(true);
    fileMessage_->setFont(fontFor(TextStyle::Footnote));
    QPalette warning = fileMessage_->palette();
    // The badge's orange as it is reads at about 2:1 on the window: too faint for a sentence.
    warning.setColor(QPalette::WindowText,
                     readableAgainst(Badge::color(Badge::BadgeStyle::warning), warning.color(QPalette::Window)));
    fileMessage_->setPalette(warning);
    column->addWidget(fileMessage_);

    // Options.
    auto* options = new QGroupBox(text::optionsHeader, form);
    options_ = options;
    options_->setObjectName(QStringLiteral("optionsSection"));
    auto* optionsColumn = new QVBoxLayout(options);
    optionsColumn->setSpacing(4);
    markAll_ = new QCheckBox(text::markAllAsSecrets, options);
    markAll_->setObjectName(QStringLiteral("markAllToggle"));
    // `sync` sets this box with signals blocked, so only a user click reaches
    // `setMarkAllAsSecrets`.
    connect(markAll_, &QCheckBox::toggled, viewModel_, &ImportViewModel::setMarkAllAsSecrets);
    secretCount_ = plainLabel({}, options);
    secretCount_->setObjectName(QStringLiteral("secretCountLabel"));
    secretCount_->setFont(fontFor(TextStyle::Footnote));
    setSecondaryTextColor(secretCount_);
    existingKeys_ = plainLabel({}, options);
    existingKeys_->setObjectName(QStringLiteral("existingKeysLabel"));
    existingKeys_->setFont(fontFor(TextStyle::Footnote));
    // Shares the contrast-adjusted warning colour computed for the file message.
    existingKeys_->setPalette(warning);
    optionsColumn->addWidget(markAll_);
    optionsColumn->addWidget(secretCount_);
    optionsColumn->addWidget(existingKeys_);
    column->addWidget(options_);

    // Preview.
    auto* preview = new QGroupBox(form);
    preview_ = preview;
    preview_->setObjectName(QStringLiteral("previewSection"));
    auto* previewColumn = new QVBoxLayout(preview);
    previewHeader_ = plainLabel({}, preview);
    previewHeader_->setObjectName(QStringLiteral("previewHeader"));
    previewHeader_->setFont(fontFor(TextStyle::Footnote, FontDesign::Default, QFont::DemiBold));
    previewList_ = new QListView(preview);
    previewList_->setObjectName(QStringLiteral("previewList"));
    // A starting name only; `sync` replaces it with the real count whenever there are entries.
    previewList_->setAccessibleName(text::previewHeader(0));
    previewList_->setUniformItemSizes(true);
    previewList_->setSelectionMode(QAbstractItemView::NoSelection);
    previewList_->setMinimumHeight(120);
    // The model reads its rows from the view model; `sync` decides when to call `refresh`.
    previewModel_ = new ImportPreviewModel(*viewModel_, previewList_);
    previewList_->setModel(previewModel_);
    previewList_->setItemDelegate(new ImportPreviewDelegate(previewList_));
    addPagingKeys(previewList_);
    previewColumn->addWidget(previewHeader_);
    previewColumn->addWidget(previewList_);
    column->addWidget(preview_, 3);

    // Used as a message only, so its action button is hidden.
    noVariables_ = new EmptyStateView(text::warningSymbol, text::noVariablesTitle, text::noVariablesDescription, QString(), form);
    noVariables_->setObjectName(QStringLiteral("noVariablesView"));
    noVariables_->actionButton()->hide();
    column->addWidget(noVariables_, 3);
    column->addStretch(0);
}

// Builds the result page: an icon and summary row, then the list of failed keys, which
// `syncResult` shows only when errors occurred.
void ImportSheet::buildResult(QWidget* result) {
    auto* column = new QVBoxLayout(result);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* row = new QWidget(result);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    resultIcon_ = plainLabel({}, row);
    resultIcon_->setObjectName(QStringLiteral("resultIcon"));
    // The summary beside it says what the symbol shows, errors included.
    markDecorative(resultIcon_);
    resultSummary_ = plainLabel({}, row);
    resultSummary_->setObjectName(QStringLiteral("resultSummary"));
    resultSummary_->setFont(fontFor(TextStyle::Subheadline));
    resultSummary_->setWordWrap(true);
    rowLayout->addWidget(resultIcon_);
    rowLayout->addWidget(resultSummary_, 1);
    column->addWidget(row);
    failedHeader_ = plainLabel(text::failedKeysHeader, result);
    failedHeader_->setObjectName(QStringLiteral("failedKeysHeader"));
    failedHeader_->setFont(fontFor(TextStyle::Footnote, FontDesign::Default, QFont::DemiBold));
    column->addWidget(failedHeader_);
    failedList_ = new QListView(result);
    failedList_->setObjectName(QStringLiteral("failedKeysList"));
    failedList_->setAccessibleName(text::failedKeysHeader);
    // `syncResult` casts the list's model back to this `QStringListModel` to fill it.
    failedList_->setModel(new QStringListModel(failedList_));
    failedList_->setWordWrap(true);
    failedList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    addPagingKeys(failedList_);
    column->addWidget(failedList_, 1);
    column->addStretch(0);
}

// Does nothing when the app has no file dialog service. The callback receives no path when the
// dialog is cancelled, and the editor then stays as it is.
void ImportSheet::chooseFile() {
    if (services().fileDialogs == nullptr) return;
    FileDialogRequest request;
    request.kind = FileDialogKind::OpenFile;
    request.title = text::chooseFileTitle;
    // Any file may be picked (".env.local", "config"): the dialog opens on every file, the usual ones a choice away.
    request.nameFilters = {FileDialogPresenter::allFilesFilter, text::fileFilter};
    services().fileDialogs->choose(this, request, [this](const std::optional<QString>& path) {
        if (path) viewModel_->loadFile(*path);
    });
}

// Runs after every view model change and is also used for the first fill. It does the page switch
// first, then the form updates, which happen even while another page is showing.
void ImportSheet::sync() {
    const ImportViewModel& vm = *viewModel_;
    // Any content other than conflicts or result maps to the form page.
    const int content = vm.content() == ImportViewModel::Content::conflicts ? conflictsIndex
                        : vm.content() == ImportViewModel::Content::result  ? resultIndex
                                                                            : formIndex;
    // The conflict view is rebuilt only on entering it. Later changes only update its choices, so
    // its widgets are not recreated while the user picks.
    if (content != shownContent_) {
        if (content == conflictsIndex) conflictView_->rebuild();
        // The result page is filled before it becomes visible.
        if (content == resultIndex) syncResult();
        stack_->setCurrentIndex(content);
        shownContent_ = content;
        setTitle(content == conflictsIndex ? text::conflictsTitle : content == resultIndex ? text::resultTitle : text::title);
        syncToolbar();
    } else if (content == conflictsIndex) {
        conflictView_->syncChoices();
    }

    // The form.
    if (vm.importedFileName()) {
        header_->setText(*vm.importedFileName());
        headerIcon_->show();
    } else {
        header_->setText(text::contentHeader);
        headerIcon_->hide();
    }
    // The badge title comes from the format's raw value, for example ".env" or "JSON".
    const bool known = vm.detectedFormat() != ParseFormat::unknown;
    if (known) {
        const QString title = qText(rawValue(vm.detectedFormat()));
        badgeIcon_->setPixmap(SymbolIcon::pixmap(formatSymbol(vm.detectedFormat()), QSize(12, 12), etherealSecondary(palette()),
                                                 devicePixelRatioF()));
        badgeText_->setText(title);
        badge_->setAccessibleName(text::formatBadgeName(title));
    }
    // Visibility and geometry change only when the known state flips, not on every sync.
    if (badge_->isVisibleTo(this) != known) {
        badge_->setVisible(known);
        // A size hint that changed while hidden is not passed up by itself.
        badgeText_->updateGeometry();
        badge_->updateGeometry();
    }
    busy_->setVisible(vm.isImporting());
    if (storeWait_ != nullptr) storeWait_->setWaiting(vm.isWaitingForStore());
    // Empty input shows the placeholder and hides the Clear button.
    const bool empty = vm.inputText().isEmpty();
    placeholder_->setVisible(empty);
    placeholder_->resize(editor_->viewport()->size());
    clear_->setVisible(!empty);
    fileMessage_->setText(vm.fileMessage());
    fileMessage_->setVisible(!vm.fileMessage().isEmpty());

    const bool hasEntries = !vm.parsedVariables().empty();
    options_->setVisible(hasEntries);
    preview_->setVisible(hasEntries);
    // The empty state appears only for non-empty text that gave no entries once parsing has
    // finished, so it does not show while a parse is still running.
    noVariables_->setVisible(!hasEntries && !empty && !vm.isParsing());
    if (hasEntries) {
        {
            // The blocker keeps this programmatic set from emitting `toggled` and calling
            // `setMarkAllAsSecrets` back.
            const QSignalBlocker blocker(markAll_);
            markAll_->setChecked(vm.markAllAsSecrets());
        }
        const auto secrets = vm.secretCount();
        secretCount_->setText(text::autoDetectedSecrets(secrets));
        // Hidden when nothing was detected or when everything is already marked. For example, 3
        // detected with the toggle off shows "3 variables auto-detected as secrets".
        secretCount_->setVisible(secrets > 0 && !vm.markAllAsSecrets());
        const auto warning = vm.existingKeyWarning();
        // The warning sign is only visual; the accessible name carries the bare text.
        existingKeys_->setText(warning ? QStringLiteral("\u26A0 ") + *warning : QString());
        existingKeys_->setAccessibleName(warning.value_or(QString()));
        existingKeys_->setVisible(warning.has_value());
        const QString previewTitle = text::previewHeader(static_cast<qint64>(vm.parsedVariables().size()));
        previewHeader_->setText(previewTitle);
        previewList_->setAccessibleName(previewTitle);
    }
    // The preview's last seen parse revision is kept as a dynamic property, which reads as 0
    // before it is first set. The model is rebuilt when the row count or the revision differs, so
    // a reparse with the same count still refreshes. Otherwise only the viewport is repainted so
    // rows whose data changed in place are redrawn.
    if (previewModel_->rowCount() != static_cast<int>(vm.parsedVariables().size()) ||
        property("parseRevision").toULongLong() != vm.parseRevision()) {
        setProperty("parseRevision", QVariant::fromValue<qulonglong>(vm.parseRevision()));
        previewModel_->refresh();
    } else {
        previewList_->viewport()->update();
    }
    // Runs on every change, not only on page switches, because the form's actions depend on
    // `isImporting` and `canImport`.
    syncToolbar();
}

void ImportSheet::syncToolbar() {
    // First disables and removes every action not wanted on this page, then adds the wanted ones
    // that are missing, in the order listed. Actions already present keep their place.
    const auto setItems = [this](std::initializer_list<std::pair<QAction*, ToolbarPlacement>> wanted) {
        for (QAction* action : {cancel_, import_, conflictCancel_, conflictImport_, done_}) {
            bool keep = false;
            for (const auto& item : wanted) keep = keep || item.first == action;
            if (keep) continue;
            // Off the toolbar, its shortcut must not fire either.
            action->setEnabled(false);
            removeToolbarItem(action);
        }
        for (const auto& [action, placement] : wanted) {
            bool present = false;
            // Checks the current toolbar items so an action is never added twice.
            for (const auto& item : toolbarItems()) present = present || item.action == action;
            if (!present) addToolbarItem(action, placement);
        }
    };
    switch (shownContent_) {
    case conflictsIndex:
        setItems({{conflictCancel_, ToolbarPlacement::Cancellation}, {conflictImport_, ToolbarPlacement::Confirmation}});
        conflictCancel_->setEnabled(true);
        conflictImport_->setEnabled(true);
        break;
    case resultIndex:
        setItems({{done_, ToolbarPlacement::Confirmation}});
        done_->setEnabled(true);
        break;
    default:
        setItems({{cancel_, ToolbarPlacement::Cancellation}, {import_, ToolbarPlacement::Confirmation}});
        // Cancel is disabled while an import runs.
        cancel_->setEnabled(!viewModel_->isImporting());
        // While importing, the button reads "Importing..."; otherwise the view model supplies the
        // title.
        import_->setText(viewModel_->isImporting() ? text::importing : viewModel_->importButtonTitle());
        import_->setEnabled(viewModel_->canImport());
        break;
    }
}

// Returns without changes when there is no result. A result with errors greater than zero gets the
// warning icon and the failure list. Each line reads "KEY — reason".
void ImportSheet::syncResult() {
    const auto& result = viewModel_->importResult();
    if (!result) return;
    const bool failed = result->errors > 0;
    resultIcon_->setPixmap(SymbolIcon::pixmap(failed ? text::errorSymbol : text::successSymbol, QSize(18, 18),
                                              Badge::color(failed ? Badge::BadgeStyle::warning : Badge::BadgeStyle::success),
                                              devicePixelRatioF()));
    resultSummary_->setText(QString::fromStdString(result->summary()));
    QStringList lines;
    for (const auto& failure : result->failures)
        lines << QString::fromStdString(failure.key) + QStringLiteral(" \u2014 ") + QString::fromStdString(failure.reason);
    // This is the model installed in `buildResult`.
    static_cast<QStringListModel*>(failedList_->model())->setStringList(lines);
    failedHeader_->setVisible(failed);
    failedList_->setVisible(failed);
}

// Returns early on a repeated state so the style sheet is not reapplied. The "dropTargeted"
// property mirrors the outline for anything that reads it.
void ImportSheet::setDropTargeted(bool targeted) {
    if (targeted == dropTargeted_) return;
    dropTargeted_ = targeted;
    editor_->setStyleSheet(targeted ? QStringLiteral("QPlainTextEdit#importEditor { border: 2px solid palette(highlight); "
                                                     "border-radius: 8px; }")
                                    : QString());
    editor_->setProperty("dropTargeted", targeted);
}

// Handles only events for the editor's viewport; other watched objects and other event types go to
// the base class.
bool ImportSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched != editor_->viewport()) return Page::eventFilter(watched, event);
    switch (event->type()) {
    // Returning false lets the viewport still process its own resize after the placeholder is
    // sized to match.
    case QEvent::Resize: placeholder_->resize(editor_->viewport()->size()); return false;
    case QEvent::DragEnter: {
        // Any drag lights the outline; only files and text are taken when dropped.
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // Accepting the enter event is what allows the move and drop events that follow.
        drag->acceptProposedAction();
        setDropTargeted(true);
        return true;
    }
    // Each move is accepted too, or the drop would be refused partway.
    case QEvent::DragMove: static_cast<QDragMoveEvent*>(event)->acceptProposedAction(); return true;
    case QEvent::DragLeave: setDropTargeted(false); return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        setDropTargeted(false);
        const QMimeData* mime = drop->mimeData();
        // URLs are checked before text. A non-local URL falls through to the text branch when the
        // drop also carries text.
        if (mime != nullptr && mime->hasUrls() && !mime->urls().isEmpty()) {
            // Only the first item counts, as with every drop here.
            const QUrl first = mime->urls().constFirst();
            if (first.isLocalFile()) {
                viewModel_->loadFile(first.toLocalFile());
                drop->acceptProposedAction();
                return true;
            }
        }
        if (mime != nullptr && mime->hasText()) {
            viewModel_->dropText(mime->text());
            drop->acceptProposedAction();
            return true;
        }
        // An unusable drop is ignored, yet the event is still consumed so the editor's own drop
        // handling never inserts it.
        drop->ignore();
        return true;
    }
    default: return Page::eventFilter(watched, event);
    }
}

} // namespace tolvo::app
