/*
 * Builds the diagnostics screen as one scrolling column of framed sections and keeps it in step
 * with the view model. The constructor creates every fixed widget once, connects each view-model
 * signal to a show* method and then calls each show* method once, so the screen is consistent
 * before the first signal arrives. showCounts and showEvents empty and rebuild their row layouts
 * on every call. The other show* methods only toggle visibility, text or the enabled state of
 * widgets that already exist. Most buttons call view-model slots directly; repair-all first asks
 * for confirmation through the alert presenter, and the inspector link pushes a page onto the
 * navigation stack.
 */
#include "Tolvo/Screens/Diagnostics/CloudKitDebugPage.hpp"

#include <cmath>

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include "Tolvo/Screens/Diagnostics/CloudKitDebugViewModel.hpp"
#include "Tolvo/Screens/Diagnostics/DataInspectorPage.hpp"
#include "Tolvo/Screens/Diagnostics/DiagnosticsText.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/ScrollingContent.hpp"
#include "Tolvo/UI/StoreWaitBanner.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace text = diagnosticsText;

namespace {

// Minimum width of a symbol label, so icons drawn at 11, 16 or 18 px still share one column edge;
// symbolLabel takes the larger of this and the icon size.
constexpr int rowIconWidth = 24;

// "now", "12 seconds ago", "3 minutes ago", "yesterday": the named form, full units, the user's locale.
QString relativeToNow(const QDateTime& date, const QDateTime& now) {
    // Positive when `date` lies in the past, because secsTo counts from `date` to `now`: a date 90
    // seconds before now gives 90.
    const double seconds = static_cast<double>(date.secsTo(now));
    UErrorCode status = U_ZERO_ERROR;
    // A new formatter is built on each call, in ICU's default locale, with the long style so units
    // are spelled out in full.
    icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
                                             status);
    // If ICU cannot build a formatter, the short locale date and time is shown instead of a
    // relative phrase.
    if (U_FAILURE(status)) return QLocale().toString(date, QLocale::ShortFormat);
    // ICU reads negative offsets as the past, so the sign is flipped. Under a minute the raw
    // seconds are kept: 12 seconds gives -12 seconds.
    double offset = -seconds;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // Picks the largest unit that has been reached and rounds down within it. For example, 5400 s
    // is at least 3600, so 5400/3600 = 1.5, floored to 1, giving offset -1 in hours (one hour
    // ago). 90 s becomes -1 minute, and 200000 s becomes -2 days.
    if (std::abs(seconds) >= 86400) {
        offset = -std::floor(seconds / 86400);
        unit = UDAT_REL_UNIT_DAY;
    } else if (std::abs(seconds) >= 3600) {
        offset = -std::floor(seconds / 3600);
        unit = UDAT_REL_UNIT_HOUR;
    } else if (std::abs(seconds) >= 60) {
        offset = -std::floor(seconds / 60);
        unit = UDAT_REL_UNIT_MINUTE;
    }
    icu::UnicodeString result;
    formatter.format(offset, unit, result, status);
    // A formatting failure falls back to the same short date and time as a failed construction.
    if (U_FAILURE(status)) return QLocale().toString(date, QLocale::ShortFormat);
    // UnicodeString holds UTF-16, so its buffer and length are copied straight into a QString.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(result.getBuffer()), result.length());
}

// Hours, minutes and seconds in the user's locale, without a time zone.
QString timeOfDay(const QDateTime& date) {
    // Starts from the locale's long time format and deletes every 't', which is the time-zone
    // field in Qt format strings. trimmed() then drops the space this leaves, so "HH:mm:ss t"
    // becomes "HH:mm:ss".
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale().toString(date.time(), format.trimmed());
}

// Changes only this label's palette, so its WindowText colour differs from the inherited style
// without touching siblings.
void tintLabel(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Renders the symbol at the parent's device pixel ratio so it stays sharp on high-density screens.
// `parent` is dereferenced here and must not be null.
QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent) {
    auto* label = plainLabel({}, parent);
    label->setPixmap(SymbolIcon::pixmap(symbol, QSize(size, size), color, parent->devicePixelRatioF()));
    label->setFixedWidth(std::max(size, rowIconWidth));
    label->setAlignment(Qt::AlignCenter);
    markDecorative(label);
    return label;
}

// takeAt(0) returns null once the layout is empty, which ends the loop. Each pass removes the
// first remaining item, so items go out in order.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once, so nothing finds a row that is about to go.
            widget->hide();
            widget->setParent(nullptr);
            // Destruction waits for the event loop instead of running inside the current call,
            // which may have been started by one of these rows' own signals.
            widget->deleteLater();
        }
        // Frees only the layout item that wrapped the widget; the widget itself goes through
        // deleteLater above.
        delete item;
    }
}

// The handles makeSection returns: `widget` goes into the page column, `body` receives the rows
// inside the frame, and `footer` can be given text and shown later.
struct Section {
    QWidget* widget;
    QVBoxLayout* body;
    QLabel* footer;
};

// A grouped section: a header with its symbol, a framed body and an optional footer.
Section makeSection(QWidget* parent, const QString& symbol, const QString& header, const QString& footer, const char* name) {
    auto* section = new QWidget(parent);
    // objectName is set only when a name is passed.
    if (name != nullptr) section->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // An empty header skips the header row entirely; the status section relies on this.
    if (!header.isEmpty()) {
        auto* headerRow = new QHBoxLayout;
        headerRow->setSpacing(6);
        headerRow->setContentsMargins(4, 0, 0, 0);
        auto* icon = plainLabel({}, section);
        icon->setPixmap(
            SymbolIcon::pixmap(symbol, QSize(14, 14), etherealSecondary(section->palette()), section->devicePixelRatioF()));
        markDecorative(icon);
        auto* title = plainLabel(header, section);
        title->setObjectName(QStringLiteral("sectionHeader"));
        title->setFont(fontFor(TextStyle::Subheadline, FontDesign::Default, QFont::DemiBold));
        setSecondaryTextColor(title);
        headerRow->addWidget(icon);
        headerRow->addWidget(title, 1);
        layout->addLayout(headerRow);
    }
    // The rows sit inside a styled panel painted with the Base role, which sets the body apart
    // from the page background.
    auto* frame = new QFrame(section);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    auto* body = new QVBoxLayout(frame);
    body->setContentsMargins(12, 8, 12, 8);
    body->setSpacing(8);
    layout->addWidget(frame);
    // The footer label exists even when its text is empty, only hidden. The issues and actions
    // sections use this to fill or toggle it after construction.
    auto* footerLabel = plainLabel(footer, section);
    footerLabel->setFont(fontFor(TextStyle::Caption));
    footerLabel->setWordWrap(true);
    footerLabel->setContentsMargins(4, 0, 0, 0);
    setSecondaryTextColor(footerLabel);
    footerLabel->setVisible(!footer.isEmpty());
    layout->addWidget(footerLabel);
    return {section, body, footerLabel};
}

// Builds a card of icon, value and caption in a column, adds it to `row` and returns the value
// label, which showCounts rewrites. The value starts at "0".
QLabel* statCard(QLayout* row, QWidget* parent, const char* name, const QString& label, const QString& symbol, Tint tint) {
    auto* card = new QWidget(parent);
    auto* layout = new QVBoxLayout(card);
    layout->setSpacing(8);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* icon = plainLabel({}, card);
    icon->setPixmap(SymbolIcon::pixmap(symbol, QSize(20, 20), colorOf(tint, card->palette()), card->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    markDecorative(icon);
    auto* value = plainLabel({}, card);
    value->setObjectName(QString::fromLatin1(name));
    value->setFont(fontFor(TextStyle::Title2, FontDesign::Default, QFont::Bold));
    value->setAlignment(Qt::AlignCenter);
    showCountedValue(value, QStringLiteral("0"), label);
    auto* caption = plainLabel(label, card);
    caption->setFont(fontFor(TextStyle::Caption2));
    caption->setAlignment(Qt::AlignCenter);
    setSecondaryTextColor(caption);
    layout->addWidget(icon);
    layout->addWidget(value);
    layout->addWidget(caption);
    row->addWidget(card);
    return value;
}

// A plain vertical line. A plain QFrame line is drawn in the WindowText colour, so setting that
// role to the tertiary tint colours the line.
QFrame* verticalDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setContentsMargins(0, 8, 0, 8);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, etherealTertiary(palette));
    line->setPalette(palette);
    return line;
}

// Flat buttons with left-aligned text, so the action list reads as rows instead of push buttons.
// The object name lets them be found by name.
QPushButton* actionButton(const QString& symbol, const QString& title, const char* name, QWidget* parent) {
    auto* button = new QPushButton(SymbolIcon::icon(symbol), title, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 2px;"));
    return button;
}

} // namespace

// Uses the injected view model or builds one from `services`. In both cases it is reparented to
// the page at once, so it lives exactly as long as the page.
CloudKitDebugPage::CloudKitDebugPage(const AppServices& services, CloudKitDebugViewModel* viewModel, QWidget* parent)
    : Page(services, parent),
      viewModel_(viewModel != nullptr ? viewModel
                                      : new CloudKitDebugViewModel(*services.modelContext, services.syncService,
                                                                   services.background, services.keychain)) {
    viewModel_->setParent(this);
    setObjectName(QStringLiteral("cloudKitDebugPage"));
    setTitle(text::title);

    // The content widget starts without a parent; fillWithScrollingContent places it inside the
    // scroll area further down.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(16);

    // 1. Status.
    {
        // Passes no symbol, header or footer, so the status card has no header row and keeps its
        // footer hidden.
        Section status = makeSection(content, {}, {}, {}, "statusSection");
        auto* top = new QHBoxLayout;
        top->setSpacing(12);
        top->setContentsMargins(0, 8, 0, 8);
        statusIcon_ = plainLabel({}, status.widget);
        statusIcon_->setObjectName(QStringLiteral("statusIcon"));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        statusTitle_ = plainLabel({}, status.widget);
        statusTitle_->setObjectName(QStringLiteral("statusTitle"));
        statusTitle_->setFont(fontFor(TextStyle::Headline));
        statusSubtitle_ = plainLabel({}, status.widget);
        statusSubtitle_->setObjectName(QStringLiteral("statusSubtitle"));
        statusSubtitle_->setFont(fontFor(TextStyle::Caption));
        setSecondaryTextColor(statusSubtitle_);
        texts->addWidget(statusTitle_);
        texts->addWidget(statusSubtitle_);
        badge_ = plainLabel({}, status.widget);
        badge_->setObjectName(QStringLiteral("issueBadge"));
        badge_->setFont(fontFor(TextStyle::Caption, FontDesign::Default, QFont::Bold));
        // The badge text uses the red tint, and its background is the same red at alpha 38 of 255,
        // which is about 15%.
        const QColor red = colorOf(Tint::red, palette());
        badge_->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 38); border-radius: 9px; padding: 4px 8px; }")
                .arg(red.name())
                .arg(red.red())
                .arg(red.green())
                .arg(red.blue()));
        top->addWidget(statusIcon_);
        top->addLayout(texts, 1);
        // The badge stays vertically centred beside the two text lines. The text column gets
        // stretch 1, so the badge is pushed to the right edge.
        top->addWidget(badge_, 0, Qt::AlignVCenter);
        status.body->addLayout(top);
        auto* divider = new QFrame(status.widget);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        status.body->addWidget(divider);
        auto* stats = new QHBoxLayout;
        stats->setSpacing(0);
        // Three stat cards separated by vertical dividers. Spacing 0 keeps each divider flush
        // between its neighbouring cards.
        statProjects_ =
            statCard(stats, status.widget, "statProjectsValue", text::statProjects, QStringLiteral("folder.fill"), Tint::blue);
        stats->addWidget(verticalDivider(status.widget));
        statEnvironments_ = statCard(stats, status.widget, "statEnvironmentsValue", text::statEnvironments,
                                     QStringLiteral("square.stack.3d.up.fill"), Tint::green);
        stats->addWidget(verticalDivider(status.widget));
        statVariables_ =
            statCard(stats, status.widget, "statVariablesValue", text::statVariables, QStringLiteral("key.fill"), Tint::orange);
        status.body->addLayout(stats);
        column->addWidget(status.widget);
    }

    // 2. Problems.
    {
        // This section is shown only when showCounts finds issues. Its rows live in a nested
        // layout placed above the repair button, so rebuilding the rows never moves or deletes the
        // button.
        Section issues =
            makeSection(content, QStringLiteral("exclamationmark.shield.fill"), text::issuesHeader, {}, "issuesSection");
        issuesSection_ = issues.widget;
        issueRows_ = new QVBoxLayout;
        issueRows_->setSpacing(8);
        issues.body->addLayout(issueRows_);
        auto* repair = actionButton(QStringLiteral("wand.and.stars"), text::repairAllButton, "repairAllButton", issues.widget);
        // Connected to the page rather than to the view model, because repair-all goes through the
        // confirmation alert first.
        connect(repair, &QPushButton::clicked, this, &CloudKitDebugPage::requestRepairAll);
        issues.body->addWidget(repair);
        // The section footer becomes the repair warning, tinted red. showCounts sets its text and
        // decides whether it is visible.
        repairFooter_ = issues.footer;
        repairFooter_->setObjectName(QStringLiteral("repairFooter"));
        tintLabel(repairFooter_, colorOf(Tint::red, palette()));
        column->addWidget(issuesSection_);
    }

    // 3. Projects.
    {
        Section projects = makeSection(content, QStringLiteral("icloud.fill"), text::projectsHeader, {}, "projectsSection");
        projectsSection_ = projects.widget;
        // The projects body holds nothing but project rows, so clearing it in showCounts removes
        // only those rows.
        projectRows_ = projects.body;
        column->addWidget(projectsSection_);
    }

    // 4. Cloud: this platform has none; the diagnostics run says so in the log.
    {
        Section cloud = makeSection(content, QStringLiteral("icloud.fill"), text::cloudKitHeader, {}, "cloudSection");
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(symbolLabel(QStringLiteral("info.circle"), etherealSecondary(palette()), 16, cloud.widget));
        auto* unavailable = plainLabel(text::cloudNotAvailable, cloud.widget);
        unavailable->setObjectName(QStringLiteral("cloudUnavailableRow"));
        unavailable->setWordWrap(true);
        row->addWidget(unavailable, 1);
        // The run button and the loading label share one row. showDiagnostics shows at most one of
        // them at a time.
        runDiagnostics_ = new QPushButton(SymbolIcon::icon(QStringLiteral("stethoscope")), text::runDiagnostics, cloud.widget);
        runDiagnostics_->setObjectName(QStringLiteral("runDiagnosticsButton"));
        connect(runDiagnostics_, &QPushButton::clicked, viewModel_, &CloudKitDebugViewModel::loadDiagnostics);
        loadingDiagnostics_ = plainLabel(text::loadingDiagnostics, cloud.widget);
        loadingDiagnostics_->setObjectName(QStringLiteral("loadingDiagnosticsLabel"));
        setSecondaryTextColor(loadingDiagnostics_);
        row->addWidget(runDiagnostics_);
        row->addWidget(loadingDiagnostics_);
        cloud.body->addLayout(row);
        column->addWidget(cloud.widget);
    }

    // 5. Actions.
    {
        Section actions =
            makeSection(content, QStringLiteral("gearshape.fill"), text::actionsHeader, text::actionsFooter, "actionsSection");
        // Kept as a member so showRefreshing can disable it while a refresh is in progress.
        refresh_ = actionButton(QStringLiteral("arrow.clockwise"), text::refreshStatus, "refreshButton", actions.widget);
        connect(refresh_, &QPushButton::clicked, viewModel_, &CloudKitDebugViewModel::refreshStatus);
        lastRefresh_ = plainLabel({}, actions.widget);
        lastRefresh_->setObjectName(QStringLiteral("lastRefreshLabel"));
        lastRefresh_->setFont(fontFor(TextStyle::Caption2));
        // The left indent places the time caption under the refresh button's title instead of
        // under its icon.
        lastRefresh_->setContentsMargins(30, 0, 0, 0);
        setSecondaryTextColor(lastRefresh_);
        auto* forceUpload =
            actionButton(QStringLiteral("icloud.and.arrow.up"), text::forceUpload, "forceUploadButton", actions.widget);
        connect(forceUpload, &QPushButton::clicked, viewModel_, &CloudKitDebugViewModel::forceUpload);
        deepSync_ =
            actionButton(QStringLiteral("arrow.triangle.2.circlepath.icloud"), text::deepSync, "deepSyncButton", actions.widget);
        connect(deepSync_, &QPushButton::clicked, viewModel_, &CloudKitDebugViewModel::runDeepSync);
        auto* migrate =
            actionButton(QStringLiteral("arrow.triangle.2.circlepath"), text::migrateProjectIDs, "migrateButton", actions.widget);
        connect(migrate, &QPushButton::clicked, viewModel_, &CloudKitDebugViewModel::migrateProjectIDs);
        // Tight spacing makes the flat buttons read as one list.
        actions.body->setSpacing(2);
        actions.body->addWidget(refresh_);
        actions.body->addWidget(lastRefresh_);
        actions.body->addWidget(forceUpload);
        actions.body->addWidget(deepSync_);
        actions.body->addWidget(migrate);
        // The actions footer is shown and hidden together with the deep sync button in
        // showDeepSync.
        actionsFooter_ = actions.footer;
        actionsFooter_->setObjectName(QStringLiteral("actionsFooter"));
        column->addWidget(actions.widget);
    }

    // 6. Advanced tools.
    {
        Section advanced = makeSection(content, QStringLiteral("wrench.and.screwdriver.fill"), text::advancedHeader,
                                       text::advancedFooter, "advancedSection");
        auto* inspector =
            actionButton(QStringLiteral("magnifyingglass.circle.fill"), text::inspectorLink, "inspectorButton", advanced.widget);
        inspector->setLayoutDirection(Qt::LeftToRight);
        auto* chevronRow = new QHBoxLayout;
        chevronRow->addWidget(inspector, 1);
        // A trailing chevron marks the inspector button as opening another page.
        chevronRow->addWidget(symbolLabel(QStringLiteral("chevron.right"), etherealTertiary(palette()), 12, advanced.widget));
        connect(inspector, &QPushButton::clicked, this, &CloudKitDebugPage::openInspector);
        advanced.body->addLayout(chevronRow);
        column->addWidget(advanced.widget);
    }

    // 7. Log.
    {
        Section log = makeSection(content, QStringLiteral("list.bullet.rectangle"), text::logHeader, {}, "logSection");
        // The log section stays hidden until there is at least one event; see showEvents.
        logSection_ = log.widget;
        logRows_ = log.body;
        column->addWidget(logSection_);
    }
    // The final stretch keeps the sections packed at the top when they are shorter than the
    // viewport.
    column->addStretch(1);

    fillWithScrollingContent(this, content, QStringLiteral("diagnosticsScrollArea"));
    // Ties the store-wait banner to the view model's write lock, the same lock the writing actions
    // wait on.
    StoreWaitBanner::follow(this, viewModel_->storeLock());

    // "Última: 5 seconds ago" moves on while the screen is open.
    relativeTimeTicker_ = new QTimer(this);
    // Every 10 seconds the relative "last refresh" text is formatted again against the current
    // time.
    relativeTimeTicker_->setInterval(10'000);
    connect(relativeTimeTicker_, &QTimer::timeout, this, &CloudKitDebugPage::showLastRefresh);

    // Each signal redraws only its own part of the screen, so an event-log change does not rebuild
    // the project rows.
    connect(viewModel_, &CloudKitDebugViewModel::countsChanged, this, &CloudKitDebugPage::showCounts);
    connect(viewModel_, &CloudKitDebugViewModel::eventsChanged, this, &CloudKitDebugPage::showEvents);
    connect(viewModel_, &CloudKitDebugViewModel::diagnosticsChanged, this, &CloudKitDebugPage::showDiagnostics);
    connect(viewModel_, &CloudKitDebugViewModel::refreshingChanged, this, &CloudKitDebugPage::showRefreshing);
    connect(viewModel_, &CloudKitDebugViewModel::deepSyncChanged, this, &CloudKitDebugPage::showDeepSync);
    // The first paint comes from the view model's state at construction; its constructor already
    // ran reload.
    showCounts();
    showEvents();
    showDiagnostics();
    showRefreshing();
    showDeepSync();
}

// Runs on every showing, including a return from the inspector. Each call therefore adds a
// "refreshed" entry to the log and restarts the ticker.
void CloudKitDebugPage::pageShown(bool again) {
    Page::pageShown(again);
    // Each time the screen comes on screen, coming back from the inspector included.
    viewModel_->refreshStatus();
    relativeTimeTicker_->start();
}

// Rebuilds everything that depends on the counts: the status header, badge, statistics, issue
// rows, repair footer and project rows.
void CloudKitDebugPage::showCounts() {
    const auto& counts = viewModel_->counts();
    const auto status = viewModel_->statusPresentation();
    statusIcon_->setPixmap(
        SymbolIcon::pixmap(status.symbol, QSize(36, 36), colorOf(status.tint, palette()), devicePixelRatioF()));
    statusIcon_->setAccessibleName(status.title);
    statusTitle_->setText(status.title);
    statusSubtitle_->setText(status.subtitle);
    showCountedValue(badge_, QString::number(counts.issueTotal()), text::issuesHeader);
    // The badge shows the same issue total as the issues section and is hidden at zero.
    badge_->setVisible(counts.issueTotal() > 0);
    showCountedValue(statProjects_, QString::number(counts.projects), text::statProjects);
    showCountedValue(statEnvironments_, QString::number(counts.environments), text::statEnvironments);
    showCountedValue(statVariables_, QString::number(counts.variables), text::statVariables);

    // Visibility follows the total. issueRows() yields one row per category with a nonzero count,
    // so a visible section always has at least one row.
    issuesSection_->setVisible(counts.issueTotal() > 0);
    clearLayout(issueRows_);
    for (const auto& issue : viewModel_->issueRows()) {
        auto* row = new QWidget(issuesSection_);
        row->setObjectName(QStringLiteral("issueRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(symbolLabel(issue.icon, colorOf(issue.tint, palette()), 18, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = plainLabel(issue.title, row);
        title->setObjectName(QStringLiteral("issueTitle"));
        title->setFont(fontFor(TextStyle::Subheadline));
        auto* description = plainLabel(issue.description, row);
        description->setObjectName(QStringLiteral("issueDescription"));
        description->setFont(fontFor(TextStyle::Caption));
        setSecondaryTextColor(description);
        texts->addWidget(title);
        texts->addWidget(description);
        layout->addLayout(texts, 1);
        issueRows_->addWidget(row);
    }
    // The view model gives a footer only when the repair would delete something. Otherwise the
    // label is emptied and hidden.
    const auto footer = viewModel_->repairFooter();
    repairFooter_->setText(footer.value_or(QString()));
    repairFooter_->setVisible(footer.has_value());

    const auto& projects = viewModel_->projectRows();
    // With no projects the section disappears; its old rows are still cleared below.
    projectsSection_->setVisible(!projects.empty());
    clearLayout(projectRows_);
    for (const auto& project : projects) {
        auto* row = new QWidget(projectsSection_);
        row->setObjectName(QStringLiteral("projectSyncRow"));
        row->setAccessibleName(project.name);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(symbolLabel(project.icon, etherealSecondary(palette()), 18, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = plainLabel(project.name, row);
        name->setObjectName(QStringLiteral("projectName"));
        // A long name wraps; unwrapped it would widen the whole sheet past its window.
        name->setWordWrap(true);
        texts->addWidget(name);
        auto* countsRow = new QHBoxLayout;
        countsRow->setSpacing(8);
        // Each count read with what it counts, which only its symbol shows.
        const auto counted = [&](const QString& symbol, int value, const QString& caption) {
            countsRow->addWidget(symbolLabel(symbol, etherealSecondary(palette()), 11, row));
            auto* label = plainLabel({}, row);
            showCountedValue(label, QString::number(value), caption);
            label->setObjectName(QStringLiteral("projectCounts"));
            label->setFont(fontFor(TextStyle::Caption));
            setSecondaryTextColor(label);
            countsRow->addWidget(label);
        };
        counted(QStringLiteral("square.stack.3d.up.fill"), project.environmentCount, text::statEnvironments);
        counted(QStringLiteral("key.fill"), project.variableCount, text::statVariables);
        // When the variable count from the relationship differs from the count matched by project
        // ID, the ID-based count is added in orange.
        if (project.countsDiffer()) {
            auto* byID = plainLabel(text::countByID(project.variableCountByID), row);
            byID->setObjectName(QStringLiteral("projectCountByID"));
            byID->setFont(fontFor(TextStyle::Caption));
            tintLabel(byID, colorOf(Tint::orange, palette()));
            countsRow->addWidget(byID);
        }
        countsRow->addStretch(1);
        texts->addLayout(countsRow);
        layout->addLayout(texts, 1);
        // The row ends with a status symbol: an orange triangle when the two counts differ,
        // otherwise a green check, with an accessible name that says the same.
        auto* statusSymbol = symbolLabel(project.countsDiffer() ? QStringLiteral("exclamationmark.triangle.fill")
                                                                : QStringLiteral("checkmark.circle.fill"),
                                         colorOf(project.countsDiffer() ? Tint::orange : Tint::green, palette()), 16, row);
        statusSymbol->setObjectName(QStringLiteral("projectStatusIcon"));
        statusSymbol->setAccessibleName(project.countsDiffer() ? text::projectCountsDiffer : text::projectCountsMatch);
        // The symbol name is also stored as a property, because the rendered pixmap does not
        // reveal which symbol was drawn.
        statusSymbol->setProperty("symbol", project.countsDiffer() ? QStringLiteral("exclamationmark.triangle.fill")
                                                                   : QStringLiteral("checkmark.circle.fill"));
        layout->addWidget(statusSymbol);
        projectRows_->addWidget(row);
    }
}

// Rebuilds the log in the view model's order, which puts the newest entry first. Each row shows
// the message with its time of day below it.
void CloudKitDebugPage::showEvents() {
    const auto& events = viewModel_->events();
    logSection_->setVisible(!events.empty());
    clearLayout(logRows_);
    for (const auto& event : events) {
        auto* row = new QWidget(logSection_);
        row->setObjectName(QStringLiteral("logRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto* icon = symbolLabel(event.icon, colorOf(event.tint, palette()), 14, row);
        // Log icons get a fixed 20 px, narrower than the 24 px minimum symbolLabel applies.
        icon->setFixedWidth(20);
        // With long messages wrapping, top alignment keeps the icon beside the first line.
        layout->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* message = plainLabel(event.message, row);
        message->setObjectName(QStringLiteral("logMessage"));
        message->setFont(fontFor(TextStyle::Subheadline));
        message->setWordWrap(true);
        auto* time = plainLabel(timeOfDay(event.timestamp), row);
        time->setObjectName(QStringLiteral("logTime"));
        time->setFont(fontFor(TextStyle::Caption2));
        setSecondaryTextColor(time);
        texts->addWidget(message);
        texts->addWidget(time);
        layout->addLayout(texts, 1);
        logRows_->addWidget(row);
    }
    // refreshStatus sets the refresh date and then logs an event, so this eventsChanged path is
    // what updates the "last refresh" text after a refresh.
    showLastRefresh();
}

void CloudKitDebugPage::showDiagnostics() {
    // Offered until a result is there; a deep sync clears the result and so offers it again.
    const bool loading = viewModel_->isLoadingDiagnostics();
    // The run button and the loading label are never shown together. When a result exists and
    // nothing is loading, both are hidden.
    runDiagnostics_->setVisible(!loading && !viewModel_->diagnostics().has_value());
    loadingDiagnostics_->setVisible(loading);
}

// Disabled from the moment a refresh starts until the view model's reset timer clears the
// refreshing flag.
void CloudKitDebugPage::showRefreshing() { refresh_->setEnabled(!viewModel_->isRefreshing()); }

// Offered and enabled are separate: the button is shown whenever cloud sync is available, but it
// is disabled while a sync is running or waiting. The footer appears only together with the
// button.
void CloudKitDebugPage::showDeepSync() {
    const bool offered = viewModel_->isDeepSyncOffered();
    deepSync_->setVisible(offered);
    actionsFooter_->setVisible(offered);
    deepSync_->setEnabled(viewModel_->isDeepSyncEnabled());
}

// Hidden until the first refresh. After that the text is the prefix plus a phrase relative to the
// current time, such as "3 minutes ago".
void CloudKitDebugPage::showLastRefresh() {
    const auto& last = viewModel_->lastRefreshDate();
    lastRefresh_->setVisible(last.has_value());
    if (last) lastRefresh_->setText(text::lastRefreshPrefix + relativeToNow(*last, QDateTime::currentDateTime()));
}

// Does nothing when there is no alert presenter. The confirm button is destructive only when the
// repair deletes records, and only confirming calls fixAllIssues; Cancel leaves the store
// untouched.
void CloudKitDebugPage::requestRepairAll() {
    if (services().alerts == nullptr) return;
    const auto confirmation = viewModel_->repairConfirmation();
    services().alerts->ask(this, AlertRequest{confirmation.title,
                                              confirmation.title,
                                              confirmation.message(),
                                              {{text::cancel, AlertButtonRole::Cancel},
                                               {confirmation.confirmText,
                                                confirmation.destructive ? AlertButtonRole::Destructive : AlertButtonRole::Normal,
                                                [this] { viewModel_->fixAllIssues(); }}},
                                              QMessageBox::Warning});
}

// Needs a navigation stack. While the inspector page still exists, the QPointer holds it and the
// stack pops back to it rather than pushing a second copy. Once the page is destroyed the pointer
// turns null and a new inspector is created.
void CloudKitDebugPage::openInspector() {
    if (navigationStack() == nullptr) return;
    if (inspector_) {
        navigationStack()->popTo(inspector_);
        return;
    }
    inspector_ = new DataInspectorPage(services());
    navigationStack()->push(inspector_);
}

} // namespace tolvo::app
