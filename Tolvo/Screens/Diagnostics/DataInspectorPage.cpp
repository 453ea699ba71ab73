/*
 * Shows the variable store for inspection and repair: three summary counts, a quick-repair button,
 * a segmented filter, a list of variables drawn three lines per row, a list of environments
 * without a project, and a delete-all button. DataInspectorViewModel holds the rows and does every
 * write. InspectorListModel exposes those rows by role, and InspectorRowDelegate draws each row
 * only from those roles. Whenever the view model emits changed, refresh rebuilds the model and
 * every label from the view model's current state. Deletions and repairs first pass through an
 * alert confirmation, then go to the view model with a callback that restores the selection and
 * reports any save error.
 */
#include "Tolvo/Screens/Diagnostics/DataInspectorPage.hpp"

#include "Tolvo/UI/StoreWaitBanner.hpp"

#include <algorithm>

#include <QAction>
#include <QButtonGroup>
#include <QCommandLinkButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Screens/Diagnostics/DataInspectorViewModel.hpp"
#include "Tolvo/Screens/Diagnostics/DiagnosticsText.hpp"
#include "Tolvo/Screens/Diagnostics/Tint.hpp"
#include "Tolvo/Screens/Diagnostics/VariableEditorInspectorSheet.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/EmptyStateView.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/RebuildingListModel.hpp"
#include "Tolvo/UI/RecordList.hpp"
#include "Tolvo/UI/RowDelegate.hpp"
#include "Tolvo/UI/RowContextMenu.hpp"
#include "Tolvo/UI/ScrollingContent.hpp"
#include "Tolvo/UI/SheetDialog.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace text = diagnosticsText;

namespace {
// The environment id of an orphan row, by which the row after a deleted one is found again.
constexpr int orphanKeyRole = Qt::UserRole;
} // namespace

// The rows of the view model as a list model for the view; rebuilt whenever the view model changes.
class InspectorListModel : public RebuildingListModel {
public:
    // Each role maps to one flag or text of the row in dataOfRow; InspectorRowDelegate reads these
    // instead of the row itself.
    enum Role {
        SecretRole = FirstCustomRole,
        ProblemRole,
        ProjectNameRole,
        ProjectLinkedRole,
        ProjectIDRole,
        EnvironmentNamesRole,
        EnvironmentsRole,
    };

    InspectorListModel(DataInspectorViewModel& viewModel, QObject* parent) : RebuildingListModel(parent), viewModel_(viewModel) {}

protected:
    // Nothing is cached here: every call reads the view model's rows directly, so the view model
    // must already hold its current rows when rebuild runs.
    void reloadRows() override {}
    int loadedRowCount() const override { return static_cast<int>(viewModel_.rows().size()); }
    // The key is the variable's id text. requestDeleteVariable passes the same text to
    // keepNeighbourOnRemoval, so the two must stay in the same form for the removed row to be
    // found.
    QString keyOfRow(int row) const override { return QString::fromStdString(rowAt(row).variable->id().uuidString()); }
    // The row is not range-checked here; callers stay within loadedRowCount.
    QVariant dataOfRow(int row, int role) const override {
        const auto& entry = rowAt(row);
        switch (role) {
        case Qt::DisplayRole: return entry.key;
        case Qt::AccessibleTextRole: return entry.key;
        // What the row draws, the lock of a secret included.
        case Qt::AccessibleDescriptionRole:
            // The parts are the secret label (only for a secret), the project name, linkOK or
            // linkMissing, and the environment names, joined by a comma and a space. Without a
            // secret the first part and its separator are left out entirely.
            return (entry.isSecret ? text::secretLabel + QStringLiteral(", ") : QString()) + entry.projectName +
                   QStringLiteral(", ") + (entry.hasProjectID ? text::linkOK : text::linkMissing) + QStringLiteral(", ") +
                   entry.environmentNames;
        case SecretRole: return entry.isSecret;
        case ProblemRole: return entry.hasProblem();
        case ProjectNameRole: return entry.projectName;
        case ProjectLinkedRole: return entry.hasProject;
        case ProjectIDRole: return entry.hasProjectID;
        case EnvironmentNamesRole: return entry.environmentNames;
        case EnvironmentsRole: return entry.hasEnvironments;
        default: return {};
        }
    }

private:
    // The index is cast unchecked, so it must lie inside the view model's current rows.
    const DataInspectorViewModel::Row& rowAt(int row) const { return viewModel_.rows()[static_cast<std::size_t>(row)]; }
    DataInspectorViewModel& viewModel_;
};

namespace {

// Three lines: the key (with a lock for a secret and a warning for a broken link), the project and
// whether the identifier is set, the environments. No value is ever drawn.
class InspectorRowDelegate : public RowDelegate {
public:
    using RowDelegate::RowDelegate;

    // Matches the three lines paint draws: 8 top, the key line, 6, a caption line, 6, a caption
    // line, 8 bottom. With a body height of 17 and a caption height of 13 that is 8+17+6+13+6+13+8
    // = 71. The index is ignored, which is why the list can use uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const QFontMetrics body(fontFor(TextStyle::Body, option.font, FontDesign::Monospaced));
        const QFontMetrics caption(fontFor(TextStyle::Caption, option.font));
        return {200, 8 + body.height() + 6 + caption.height() + 6 + caption.height() + 8};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        paintBackground(painter, option, index);

        const QPalette& palette = option.palette;
        // On a selected row every colour, tints included, becomes the highlighted text colour so
        // nothing is lost against the selection.
        const bool selected = option.state & QStyle::State_Selected;
        const QColor primary = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
        const QColor secondary = selected ? primary : etherealSecondary(palette);
        const auto tinted = [&](Tint tint) { return selected ? primary : colorOf(tint, palette); };
        const qreal ratio = devicePixelRatio(option);

        const QFont keyFont = fontFor(TextStyle::Body, option.font, FontDesign::Monospaced, QFont::Medium);
        const QFont captionFont = fontFor(TextStyle::Caption, option.font);
        const QFontMetrics keyMetrics(keyFont);
        const QFontMetrics captionMetrics(captionFont);
        // The 8-pixel vertical inset is the same padding sizeHint reserves above and below.
        const QRect area = option.rect.adjusted(14, 8, -14, -8);
        // Icons are two pixels shorter than a caption line so they fit inside it.
        const int iconSize = captionMetrics.height() - 2;

        painter->save();
        int y = area.top();
        int x = area.left();
        painter->setFont(keyFont);
        painter->setPen(primary);
        // The key is elided to the width less 48, which keeps the right edge free for the warning
        // icon.
        const QString key = keyMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width() - 48);
        painter->drawText(QRect(x, y, area.width() - 48, keyMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, key);
        // The lock, if any, follows 6 pixels after the drawn (possibly elided) key, not after the
        // full text.
        x += keyMetrics.horizontalAdvance(key) + 6;
        if (index.data(InspectorListModel::SecretRole).toBool())
            painter->drawPixmap(QRect(x, y + (keyMetrics.height() - iconSize) / 2, iconSize, iconSize),
                                SymbolIcon::pixmap(QStringLiteral("lock.fill"), QSize(iconSize, iconSize), secondary, ratio));
        // The warning sits at the right edge of the key line, sized to that line rather than to
        // the captions.
        if (index.data(InspectorListModel::ProblemRole).toBool()) {
            const int size = keyMetrics.height() - 2;
            painter->drawPixmap(QRect(area.right() - size, y + 1, size, size),
                                SymbolIcon::pixmap(QStringLiteral("exclamationmark.circle.fill"), QSize(size, size),
                                                   tinted(Tint::orange), ratio));
        }

        // Draws an icon and an elided label, then returns the x where the label ends so a second
        // part can follow on the same line.
        const auto drawPart = [&](int left, int top, const QString& symbol, const QString& label, const QColor& color,
                                  int maxWidth) {
            painter->drawPixmap(QRect(left, top + 1, iconSize, iconSize),
                                SymbolIcon::pixmap(symbol, QSize(iconSize, iconSize), color, ratio));
            painter->setPen(color);
            const QString shown = captionMetrics.elidedText(label, Qt::ElideRight, maxWidth);
            painter->drawText(QRect(left + iconSize + 4, top, maxWidth, captionMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, shown);
            return left + iconSize + 4 + captionMetrics.horizontalAdvance(shown);
        };
        painter->setFont(captionFont);
        y += keyMetrics.height() + 6;
        const bool linked = index.data(InspectorListModel::ProjectLinkedRole).toBool();
        const bool hasID = index.data(InspectorListModel::ProjectIDRole).toBool();
        // The project part gets up to half the width and turns red when the variable has no linked
        // project; the link part then starts 12 pixels after it with up to a third of the width.
        const int after =
            drawPart(area.left(), y, QStringLiteral("folder"), index.data(InspectorListModel::ProjectNameRole).toString(),
                     linked ? secondary : tinted(Tint::red), area.width() / 2);
        drawPart(after + 12, y, QStringLiteral("link"), hasID ? text::linkOK : text::linkMissing,
                 tinted(hasID ? Tint::green : Tint::red), area.width() / 3);
        y += captionMetrics.height() + 6;
        const bool hasEnvironments = index.data(InspectorListModel::EnvironmentsRole).toBool();
        // The environments line starts at the left and gets the full width less the icon and its
        // gap; it turns red when the variable has no environments.
        drawPart(area.left(), y, QStringLiteral("square.stack.3d.up"),
                 index.data(InspectorListModel::EnvironmentNamesRole).toString(), hasEnvironments ? secondary : tinted(Tint::red),
                 area.width() - iconSize - 4);
        painter->restore();
    }
};

// The symbol is only stored as a property. Every caller here passes an empty one and draws the
// icon through headerRow instead.
QLabel* sectionHeader(const QString& symbol, const QString& title, QWidget* parent) {
    auto* header = plainLabel({}, parent);
    header->setFont(fontFor(TextStyle::Subheadline, FontDesign::Default, QFont::DemiBold));
    header->setProperty("symbol", symbol);
    header->setText(title);
    setSecondaryTextColor(header);
    return header;
}

// The 14-pixel icon is marked decorative so assistive tools read only the label, which takes all
// the remaining width.
QWidget* headerRow(const QString& symbol, QLabel* label, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = plainLabel({}, row);
    icon->setPixmap(SymbolIcon::pixmap(symbol, QSize(14, 14), etherealSecondary(row->palette()), row->devicePixelRatioF()));
    markDecorative(icon);
    layout->addWidget(icon);
    layout->addWidget(label, 1);
    return row;
}

// The created value label is written back through the reference so the page keeps it for refresh.
// The object name lets it be found by that name, and it starts at 0 until the first refresh.
QWidget* summaryItem(QLabel*& value, const char* name, const QString& label, QWidget* parent) {
    auto* item = new QWidget(parent);
    auto* layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    value = plainLabel({}, item);
    value->setObjectName(QString::fromLatin1(name));
    value->setFont(fontFor(TextStyle::Title2, FontDesign::Default, QFont::Bold));
    value->setAlignment(Qt::AlignCenter);
    showCountedValue(value, QStringLiteral("0"), label);
    auto* caption = plainLabel(label, item);
    caption->setFont(fontFor(TextStyle::Caption2));
    caption->setAlignment(Qt::AlignCenter);
    setSecondaryTextColor(caption);
    layout->addWidget(value);
    layout->addWidget(caption);
    return item;
}

// The tint appears only for a count above zero. For example, 3 orphans shows red, while 0 shows
// the secondary colour, so zero never looks like a problem.
void showCount(QLabel* label, int value, const QString& caption, Tint tint) {
    showCountedValue(label, QString::number(value), caption);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, value > 0 ? colorOf(tint, palette) : etherealSecondary(palette));
    label->setPalette(palette);
}

} // namespace

// model_ takes *viewModel_, so the view model has to exist before the model is built.
DataInspectorPage::DataInspectorPage(const AppServices& services, QWidget* parent)
    : Page(services, parent),
      viewModel_(new DataInspectorViewModel(*services.modelContext, services.background, services.keychain, this)),
      model_(new InspectorListModel(*viewModel_, this)) {
    setObjectName(QStringLiteral("dataInspectorPage"));
    setTitle(text::inspectorTitle);

    auto* done = new QAction(text::done, this);
    done->setObjectName(QStringLiteral("inspectorDoneAction"));
    connect(done, &QAction::triggered, this, &Page::dismiss);
    addToolbarItem(done, ToolbarPlacement::Confirmation);

    search_ = makeSearchField(QStringLiteral("inspectorSearchField"), text::searchPrompt, text::searchPrompt, this);
    // Typing goes straight to the view model; its changed signal then drives refresh.
    connect(search_, &QLineEdit::textChanged, viewModel_, &DataInspectorViewModel::setSearchText);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 10, 16, 16);
    column->setSpacing(10);

    // Summary.
    auto* summary = new QWidget(content);
    auto* summaryLayout = new QHBoxLayout(summary);
    summaryLayout->setSpacing(20);
    summaryLayout->addWidget(summaryItem(summaryVariables_, "summaryVariablesValue", text::summaryVariables, summary), 1);
    summaryLayout->addWidget(summaryItem(summaryOrphans_, "summaryOrphansValue", text::summaryOrphans, summary), 1);
    summaryLayout->addWidget(summaryItem(summaryNoID_, "summaryNoIDValue", text::summaryNoID, summary), 1);
    column->addWidget(summary);

    // Quick repair.
    quickActions_ = new QWidget(content);
    quickActions_->setObjectName(QStringLiteral("quickActionsSection"));
    auto* quickLayout = new QVBoxLayout(quickActions_);
    quickLayout->setContentsMargins(0, 0, 0, 0);
    quickLayout->setSpacing(4);
    quickLayout->addWidget(
        headerRow(QStringLiteral("bolt.fill"), sectionHeader({}, text::quickActionsHeader, quickActions_), quickActions_));
    repairButton_ = new QCommandLinkButton(quickActions_);
    repairButton_->setObjectName(QStringLiteral("repairProblemsButton"));
    repairButton_->setIcon(SymbolIcon::icon(QStringLiteral("wand.and.stars"), colorOf(Tint::blue, palette())));
    repairButton_->setDescription(text::repairProblemsDetail);
    connect(repairButton_, &QAbstractButton::clicked, this, &DataInspectorPage::requestRepair);
    quickLayout->addWidget(repairButton_);
    column->addWidget(quickActions_);

    // Filter, as a row of segments.
    auto* filterRow = new QWidget(content);
    filterRow->setAccessibleName(text::filterLabel);
    auto* filterLayout = new QHBoxLayout(filterRow);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    filterLayout->setSpacing(0);
    filters_ = new QButtonGroup(this);
    filters_->setExclusive(true);
    int filterIndex = 0;
    // Each button's id is its index in allFilters, which is how the idClicked handler maps a click
    // back to a filter. Only the view model's current filter starts checked, and the exclusive
    // group keeps exactly one checked after any click.
    for (const auto filter : DataInspectorViewModel::allFilters()) {
        auto* button = new QToolButton(filterRow);
        button->setObjectName(QStringLiteral("filterButton"));
        button->setText(DataInspectorViewModel::filterTitle(filter));
        button->setCheckable(true);
        button->setChecked(filter == viewModel_->filter());
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFocusPolicy(Qt::StrongFocus);
        filters_->addButton(button, filterIndex++);
        filterLayout->addWidget(button);
    }
    connect(filters_, &QButtonGroup::idClicked, this,
            [this](int id) { viewModel_->setFilter(DataInspectorViewModel::allFilters()[static_cast<std::size_t>(id)]); });
    column->addWidget(filterRow);

    // Variables.
    auto* variablesHeader = new QWidget(content);
    auto* variablesHeaderLayout = new QHBoxLayout(variablesHeader);
    variablesHeaderLayout->setContentsMargins(0, 4, 0, 0);
    auto* variablesTitle = sectionHeader({}, text::variablesHeader, variablesHeader);
    countLabel_ = plainLabel({}, variablesHeader);
    countLabel_->setObjectName(QStringLiteral("variablesCountLabel"));
    countLabel_->setFont(fontFor(TextStyle::Caption));
    setSecondaryTextColor(countLabel_);
    variablesHeaderLayout->addWidget(variablesTitle);
    variablesHeaderLayout->addStretch(1);
    variablesHeaderLayout->addWidget(countLabel_);
    column->addWidget(variablesHeader);

    list_ = new QListView(content);
    list_->setObjectName(QStringLiteral("inspectorList"));
    list_->setAccessibleName(text::variablesHeader);
    list_->setModel(model_);
    list_->setItemDelegate(new InspectorRowDelegate(list_));
    // Uniform sizes hold because the delegate's size hint never depends on the row.
    list_->setUniformItemSizes(true);
    list_->setAlternatingRowColors(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMinimumHeight(280);
    // Keys on the list go through eventFilter, which turns open and remove keys into edit and
    // delete requests.
    list_->installEventFilter(this);
    leadSearchIntoList(search_, list_);
    addPagingKeys(list_);
    // variableAtRow returns null for an invalid index, and edit ignores null.
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) { edit(variableAtRow(index.row())); });
    // The row is checked again because the rows may have changed since the click. The variable's
    // shared pointer is captured so each action still targets that variable even if the rows are
    // rebuilt before it fires.
    attachRowContextMenu(list_, [this](QMenu& menu, const QModelIndex& row) {
        if (row.row() < 0 || row.row() >= static_cast<int>(viewModel_->rows().size())) return;
        const auto& entry = viewModel_->rows()[static_cast<std::size_t>(row.row())];
        const std::shared_ptr<Variable> variable = entry.variable;
        // The repair entry is offered only when the view model says this row's identifier can be
        // repaired.
        if (entry.canRepairProjectID())
            connect(addMenuAction(menu, QStringLiteral("wand.and.stars"), text::repairAction, "repairVariableAction"),
                    &QAction::triggered, this, [this, variable] { repairProjectID(variable); });
        connect(addMenuAction(menu, QStringLiteral("pencil"), text::editAction, "editVariableAction"), &QAction::triggered, this,
                [this, variable] { edit(variable); });
        menu.addSeparator();
        connect(addMenuAction(menu, QStringLiteral("trash"), text::deleteAction, "deleteVariableAction"), &QAction::triggered,
                this, [this, variable] { requestDeleteVariable(variable); });
    });
    // A placeholder only: refresh replaces it with one built from the view model's empty texts
    // whenever no row is shown.
    empty_ = new EmptyStateView(QStringLiteral("tray"), text::emptyAllTitle, text::emptyAllDescription, QString(), content);
    empty_->setObjectName(QStringLiteral("inspectorEmptyState"));
    empty_->actionButton()->hide();
    empty_->setMinimumHeight(280);
    auto* listHolder = new QWidget(content);
    // The stack switches between the list and the empty state in the same place in the column.
    listStack_ = new QStackedLayout(listHolder);
    listStack_->addWidget(list_);
    listStack_->addWidget(empty_);
    column->addWidget(listHolder, 1);

    // Environments without a project.
    orphanSection_ = new QWidget(content);
    orphanSection_->setObjectName(QStringLiteral("orphanEnvironmentsSection"));
    auto* orphanLayout = new QVBoxLayout(orphanSection_);
    orphanLayout->setContentsMargins(0, 0, 0, 0);
    orphanHeader_ = sectionHeader({}, QString(), orphanSection_);
    orphanHeader_->setObjectName(QStringLiteral("orphanEnvironmentsHeader"));
    orphanLayout->addWidget(headerRow(QStringLiteral("folder.badge.questionmark"), orphanHeader_, orphanSection_));
    orphanList_ = new QListWidget(orphanSection_);
    orphanList_->setObjectName(QStringLiteral("orphanEnvironmentsList"));
    // Counts zero until refresh sets the real header text.
    orphanList_->setAccessibleName(text::orphanEnvironmentsHeader(0));
    orphanList_->installEventFilter(this);
    addPagingKeys(orphanList_);
    attachRowContextMenu(orphanList_, [this](QMenu& menu, const QModelIndex& row) {
        const auto& orphans = viewModel_->orphanedEnvironments();
        if (row.row() < 0 || row.row() >= static_cast<int>(orphans.size())) return;
        // The environment's shared pointer is copied so the delete action keeps it after the list
        // is rebuilt.
        const auto environment = orphans[static_cast<std::size_t>(row.row())];
        connect(addMenuAction(menu, QStringLiteral("trash"), text::deleteAction, "deleteEnvironmentAction"), &QAction::triggered,
                this, [this, environment] { requestDeleteEnvironment(environment); });
    });
    orphanLayout->addWidget(orphanList_);
    column->addWidget(orphanSection_);

    // Danger zone.
    auto* dangerHeader = sectionHeader({}, text::dangerZoneHeader, content);
    column->addWidget(headerRow(QStringLiteral("exclamationmark.triangle.fill"), dangerHeader, content));
    auto* deleteAll = new QPushButton(SymbolIcon::icon(QStringLiteral("trash.fill"), colorOf(Tint::red, palette())),
                                      text::deleteAllButton, content);
    deleteAll->setObjectName(QStringLiteral("deleteAllButton"));
    {
        // Only the button's text colour is changed, to mark the action as dangerous.
        QPalette red = deleteAll->palette();
        red.setColor(QPalette::ButtonText, colorOf(Tint::red, red));
        deleteAll->setPalette(red);
    }
    connect(deleteAll, &QPushButton::clicked, this, &DataInspectorPage::requestDeleteAll);
    column->addWidget(deleteAll, 0, Qt::AlignLeft);
    deleteAllFooter_ = plainLabel({}, content);
    deleteAllFooter_->setObjectName(QStringLiteral("deleteAllFooter"));
    deleteAllFooter_->setFont(fontFor(TextStyle::Caption));
    deleteAllFooter_->setWordWrap(true);
    setSecondaryTextColor(deleteAllFooter_);
    column->addWidget(deleteAllFooter_);

    auto* scroll = scrollingContent(content, QStringLiteral("inspectorScrollArea"), this);

    searchPageLayout(this, search_)->addWidget(scroll, 1);
    StoreWaitBanner::follow(this, viewModel_->storeLock());

    // Connected before the editor check below, so the page is refreshed first when changed fires.
    connect(viewModel_, &DataInspectorViewModel::changed, this, &DataInspectorPage::refresh);
    // The editor sits over this page, so nothing here deleted its variable: another program did.
    connect(viewModel_, &DataInspectorViewModel::changed, this, [this] {
        if (!editor_) return;
        // Only a VariableEditorInspectorSheet at the root of the editor's stack is closed, and
        // only once it reports its record gone.
        if (auto* sheet = qobject_cast<VariableEditorInspectorSheet*>(editor_->navigationStack()->rootPage());
            sheet != nullptr && sheet->isRecordGone())
            sheet->closeForDeletionElsewhere();
    });
    // Fills every count, list and label before the page is first shown.
    refresh();
}

// The model is rebuilt first so the row count used below matches what the list shows.
void DataInspectorPage::refresh() {
    model_->rebuild();
    showCount(summaryVariables_, viewModel_->variableCount(), text::summaryVariables, Tint::blue);
    showCount(summaryOrphans_, viewModel_->withoutProjectCount(), text::summaryOrphans, Tint::red);
    showCount(summaryNoID_, viewModel_->withoutProjectIDCount(), text::summaryNoID, Tint::orange);

    const int problems = viewModel_->problemCount();
    // The quick-repair section exists only while there is at least one problem.
    quickActions_->setVisible(problems > 0);
    repairButton_->setText(text::repairProblems(problems));

    const int shown = static_cast<int>(viewModel_->rows().size());
    countLabel_->setText(text::shownOfTotal(shown, viewModel_->variableCount()));
    // A new empty state is built on each call because its symbol and texts follow the current
    // filter and search. replaceWidget keeps it in the old one's slot in the stack, and the old
    // one is hidden, detached and left to the event loop to delete. empty_ then points to the new
    // view, so the next refresh replaces that one in turn.
    if (shown == 0) {
        auto* replacement = new EmptyStateView(viewModel_->emptySymbol(), viewModel_->emptyTitle(),
                                               viewModel_->emptyDescription(), QString(), listStack_->parentWidget());
        replacement->setObjectName(QStringLiteral("inspectorEmptyState"));
        replacement->actionButton()->hide();
        replacement->setMinimumHeight(280);
        listStack_->replaceWidget(empty_, replacement);
        empty_->hide();
        empty_->setParent(nullptr);
        empty_->deleteLater();
        empty_ = replacement;
        listStack_->setCurrentWidget(empty_);
    } else {
        listStack_->setCurrentWidget(list_);
    }

    // The orphan list is cleared and refilled on every refresh.
    const auto& orphans = viewModel_->orphanedEnvironments();
    orphanSection_->setVisible(!orphans.empty());
    orphanHeader_->setText(text::orphanEnvironmentsHeader(static_cast<int>(orphans.size())));
    orphanList_->setAccessibleName(orphanHeader_->text());
    orphanList_->clear();
    for (const auto& environment : orphans) {
        const QString name = QString::fromStdString(environment->name());
        // The item shows the name above a short form of the id. Its accessible text is only the
        // name, while orphanKeyRole holds the full id, which keepNeighbourOnRemoval in
        // requestDeleteEnvironment looks up.
        auto* item = new QListWidgetItem(
            SymbolIcon::icon(QString::fromStdString(environment->icon()), colorOf(Tint::orange, palette())),
            name + QStringLiteral("\n") + text::shortID(QString::fromStdString(environment->id().uuidString())), orphanList_);
        item->setData(Qt::AccessibleTextRole, name);
        item->setData(orphanKeyRole, QString::fromStdString(environment->id().uuidString()));
    }
    // As tall as its rows, up to four; a scroll bar beyond.
    const int shownRows = std::min(static_cast<int>(orphans.size()), 4);
    // For example, with 6 orphans the list is four rows tall plus frames and 4 pixels, and it
    // scrolls. With none the height is left alone, since the section is hidden.
    if (shownRows > 0)
        orphanList_->setFixedHeight(orphanList_->sizeHintForRow(0) * shownRows + 2 * orphanList_->frameWidth() + 4);
    deleteAllFooter_->setText(text::deleteAllFooter(viewModel_->variableCount()));
}

// Returns null for any index outside the current rows, including -1 when nothing is current.
std::shared_ptr<Variable> DataInspectorPage::variableAtRow(int row) const {
    if (row < 0 || row >= static_cast<int>(viewModel_->rows().size())) return nullptr;
    return viewModel_->rows()[static_cast<std::size_t>(row)].variable;
}

// Null when the page holds no editor dialog.
SheetDialog* DataInspectorPage::editorSheet() const { return editor_.data(); }

// On the variables list, an open key edits and a remove key asks to delete the current variable;
// on the orphan list only removal is handled. A handled key returns true so it goes no further,
// and every other event falls through to the page.
bool DataInspectorPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const RowKeyAction action = rowKeyAction(*key);
        const bool deleting = action == RowKeyAction::remove;
        if (watched == list_) {
            const auto current = variableAtRow(list_->currentIndex().row());
            if (current && action == RowKeyAction::open) {
                edit(current);
                return true;
            }
            if (current && deleting) {
                requestDeleteVariable(current);
                return true;
            }
        } else if (watched == orphanList_ && deleting) {
            const auto& orphans = viewModel_->orphanedEnvironments();
            const int row = orphanList_->currentRow();
            if (row >= 0 && row < static_cast<int>(orphans.size())) {
                requestDeleteEnvironment(orphans[static_cast<std::size_t>(row)]);
                return true;
            }
        }
    }
    return Page::eventFilter(watched, event);
}

namespace {

// Builds a two-button alert from a view model confirmation, with the title in both of the first
// two fields and Cancel ahead of the confirm button. The confirm button takes the destructive role
// only when the confirmation asks for it.
AlertRequest requestFor(const DataInspectorViewModel::Confirmation& confirmation, std::function<void()> onConfirmed,
                        std::function<void()> onCancelled = {}) {
    return AlertRequest{
        confirmation.title,
        confirmation.title,
        confirmation.message,
        {{text::cancel, AlertButtonRole::Cancel, std::move(onCancelled)},
         {confirmation.confirmText, confirmation.destructive ? AlertButtonRole::Destructive : AlertButtonRole::Normal,
          std::move(onConfirmed)}},
        QMessageBox::Warning};
}

} // namespace

// Nothing is shown when there is no error or no alert presenter.
void DataInspectorPage::reportFailure(const std::optional<QString>& error) {
    if (error && services().alerts != nullptr) services().alerts->inform(this, text::saveFailedTitle, *error);
}

// The returned callback captures this, so it must not run after the page is gone.
std::function<void(const std::optional<QString>&)> DataInspectorPage::failureReporter() {
    return [this](const std::optional<QString>& error) { reportFailure(error); };
}

// Without an alert presenter nothing is deleted, because deletion happens only from the confirm
// button. keepNeighbour is taken just before the deletion, while the row is still present; it is
// then told whether the deletion succeeded.
void DataInspectorPage::requestDeleteVariable(const std::shared_ptr<Variable>& variable) {
    if (!variable || services().alerts == nullptr) return;
    services().alerts->ask(this, requestFor(viewModel_->deleteVariableConfirmation(variable), [this, variable] {
                               const auto keepNeighbour =
                                   keepNeighbourOnRemoval(list_, QString::fromStdString(variable->id().uuidString()));
                               viewModel_->deleteVariable(variable, [this, keepNeighbour](const std::optional<QString>& error) {
                                   keepNeighbour(!error.has_value());
                                   reportFailure(error);
                               });
                           }));
}

// Every variable is deleted only after confirmation, and failures go to the same save-failed
// alert.
void DataInspectorPage::requestDeleteAll() {
    if (services().alerts == nullptr) return;
    services().alerts->ask(
        this, requestFor(viewModel_->deleteAllConfirmation(), [this] { viewModel_->deleteAllVariables(failureReporter()); }));
}

// Works like requestDeleteVariable, but the orphan row is found by the full id stored under
// orphanKeyRole, since its display text is not the id.
void DataInspectorPage::requestDeleteEnvironment(const std::shared_ptr<EnvironmentGroup>& environment) {
    if (!environment || services().alerts == nullptr) return;
    services().alerts->ask(
        this, requestFor(viewModel_->deleteEnvironmentConfirmation(environment), [this, environment] {
            const auto keepNeighbour =
                keepNeighbourOnRemoval(orphanList_, QString::fromStdString(environment->id().uuidString()), orphanKeyRole);
            viewModel_->deleteOrphanEnvironment(environment, [this, keepNeighbour](const std::optional<QString>& error) {
                keepNeighbour(!error.has_value());
                reportFailure(error);
            });
        }));
}

// The confirmation's title, text and buttons come from the view model's repairConfirmation; the
// repair runs only if it is confirmed.
void DataInspectorPage::requestRepair() {
    if (services().alerts == nullptr) return;
    services().alerts->ask(
        this, requestFor(viewModel_->repairConfirmation(), [this] { viewModel_->repairAllProblems(failureReporter()); }));
}

// The repair of a single identifier runs at once, without a confirmation.
void DataInspectorPage::repairProjectID(const std::shared_ptr<Variable>& variable) {
    viewModel_->repairProjectID(variable, failureReporter());
}

// Only one editor at a time: a second request brings the open one forward instead, even for
// another variable. The sheet gets the view model's projects and groups, and the dialog is
// parented to the window rather than the page.
void DataInspectorPage::edit(const std::shared_ptr<Variable>& variable) {
    if (!variable) return;
    if (editor_) {
        editor_->raise();
        return;
    }
    auto* sheet = new VariableEditorInspectorSheet(services(), variable, viewModel_->projects(), viewModel_->groups());
    editor_ = new SheetDialog(sheet, window());
    editor_->present();
}

} // namespace tolvo::app
