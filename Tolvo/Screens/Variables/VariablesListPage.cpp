/*
 * Shows one environment's variables as a searchable, sectioned list, with a floating letter strip
 * and an empty or no-results pane in its place when there is nothing to list. The page holds
 * little state of its own: `VariablesListViewModel` owns the filtering and grouping, and
 * `VariablesListModel` exposes them to the `QListView`. Each `sectionsChanged` from the view model
 * runs `updateContentState`, which picks the shown pane, refills the strip, enables export and
 * places the strip. Clicks, the row menu and keys on the list all reach the same row actions,
 * which push routes or hand copy and delete to the view model.
 */
#include "Tolvo/Screens/Variables/VariablesListPage.hpp"

#include <algorithm>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Screens/Variables/VariableText.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"
#include "Tolvo/Screens/Variables/VariablesListDelegate.hpp"
#include "Tolvo/Screens/Variables/VariablesListModel.hpp"
#include "Tolvo/Screens/Variables/VariablesListViewModel.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/EmptyStateView.hpp"
#include "Tolvo/UI/InteractiveSectionIndexView.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/ListViewStateKeeper.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/RecordList.hpp"
#include "Tolvo/UI/RowContextMenu.hpp"
#include "Tolvo/UI/StoreWaitBanner.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {

namespace {

// The soft capsule behind the index strip, so the letters stay readable over the rows.
class StripCapsule : public QWidget {
public:
    explicit StripCapsule(QWidget* parent) : QWidget(parent) {}

protected:
    // The fill is the window colour at alpha 225 of 255 and the edge a faint text colour at 30.
    // The half-pixel inset puts the 1px pen on pixel centres, and a radius of half the width
    // rounds both short ends: a 20px-wide capsule gets a 19px area and a radius of 9.5.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlpha(225);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlpha(30);
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = area.width() / 2;
        painter.setPen(edge);
        painter.setBrush(fill);
        painter.drawRoundedRect(area, radius, radius);
    }
};

// The object name lets an action be found by name later; the action is returned so the caller can
// connect its `triggered`.
QAction* menuAction(QMenu& menu, const QString& symbol, const QString& text, const char* name) {
    QAction* action = menu.addAction(SymbolIcon::icon(symbol), uiText::literal(text));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// Space between the strip and the viewport's right edge.
constexpr int stripTrailingGap = 8;
// Between the end of a row's texts and the strip.
constexpr int stripLeadingGap = 4;

} // namespace

// `viewModel_` is built from `*variables_`, and `model_` from `*viewModel_`. This works only
// because the header declares those three members in that same order, which sets the order they
// are initialised in.
VariablesListPage::VariablesListPage(const AppServices& services, std::shared_ptr<Project> project,
                                     std::shared_ptr<EnvironmentGroup> environment, std::unique_ptr<SingleShotTimer> flashTimer,
                                     QWidget* parent)
    : Page(services, parent), variables_(new VariableViewModel(services, this)),
      viewModel_(new VariablesListViewModel(*services.modelContext, *variables_, std::move(project), std::move(environment),
                                            std::move(flashTimer), this)),
      model_(new VariablesListModel(*viewModel_, this)) {
    setObjectName(QStringLiteral("VariablesListView"));
    setTitle(viewModel_->title());

    search_ =
        makeSearchField(QStringLiteral("variableSearchField"), variableText::filterPrompt, variableText::filterPrompt, this);
    // Each edit regroups in the view model, which emits `sectionsChanged` and so switches panes
    // here.
    connect(search_, &QLineEdit::textChanged, viewModel_, &VariablesListViewModel::setSearchText);

    listPane_ = new QWidget(this);
    list_ = new QListView(listPane_);
    list_->setObjectName(QStringLiteral("variablesList"));
    list_->setAccessibleName(viewModel_->title());
    list_->setModel(model_);
    delegate_ = new VariablesListDelegate(list_);
    list_->setItemDelegate(delegate_);
    list_->setAlternatingRowColors(true);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setFrameShape(QFrame::NoFrame);
    leadSearchIntoList(search_, list_);
    addPagingKeys(list_);
    // Rows are laid out in batches, so a long list opens without measuring every row first.
    list_->setLayoutMode(QListView::Batched);
    // 200 rows are laid out per batch.
    list_->setBatchSize(200);
    // This filter is for the row keys; the viewport gets its own filter below, for resizes.
    list_->installEventFilter(this);
    new ListViewStateKeeper(list_);
    // A row for which `variableAt` gives no variable opens nothing.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (auto variable = model_->variableAt(index.row())) editVariable(variable);
    });
    // Each action captures the row's variable by `shared_ptr`, so it acts on that variable even if
    // the rows change while the menu is open.
    attachRowContextMenu(list_, [this](QMenu& menu, const QModelIndex& row) {
        const std::shared_ptr<Variable> variable = model_->variableAt(row.row());
        if (!variable) return;
        connect(menuAction(menu, QStringLiteral("doc.on.doc"), variableText::copy, "copyVariableAction"), &QAction::triggered,
                this, [this, variable] { copyVariable(variable); });
        connect(menuAction(menu, QStringLiteral("pencil"), variableText::edit, "editVariableAction"), &QAction::triggered, this,
                [this, variable] { editVariable(variable); });
        menu.addSeparator();
        connect(menuAction(menu, QStringLiteral("trash"), variableText::deleteItem, "deleteVariableAction"), &QAction::triggered,
                this, [this, variable] { requestDelete(variable); });
    });

    // Over the list (not in its scrolling viewport), beside the rows' trailing clearance. A sibling of
    // the list rather than its child: readers meet a list view through its rows only, and would never
    // find the strip inside it.
    stripCapsule_ = new StripCapsule(listPane_);
    stripCapsule_->setObjectName(QStringLiteral("sectionIndexCapsule"));
    // The strip starts with no titles; `updateContentState` fills it.
    strip_ = new InteractiveSectionIndexView({}, stripCapsule_);
    auto* capsuleLayout = new QVBoxLayout(stripCapsule_);
    capsuleLayout->setContentsMargins(5, 1, 1, 1);
    capsuleLayout->addWidget(strip_);
    connect(strip_, &InteractiveSectionIndexView::tapped, this, &VariablesListPage::scrollToSection);
    // A viewport resize (scroll bar shown or hidden, page resized) moves the strip again.
    list_->viewport()->installEventFilter(this);

    auto* listLayout = new QVBoxLayout(listPane_);
    listLayout->setContentsMargins(0, 6, 0, 0);
    listLayout->addWidget(list_);

    // `updateContentState` switches between these three panes by widget, not by index.
    emptyView_ = buildEmptyView();
    noResultsView_ = searchUnavailableView(QStringLiteral("variableSearch"), &noResultsTitle_, this);
    content_ = new QStackedLayout;
    content_->addWidget(listPane_);
    content_->addWidget(emptyView_);
    content_->addWidget(noResultsView_);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 10, 12, 0);
    searchRow->addWidget(search_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(searchRow);
    layout->addLayout(content_, 1);
    StoreWaitBanner::follow(this, viewModel_->storeLock());

    auto* add = new QAction(SymbolIcon::icon(QStringLiteral("plus")), variableText::add, this);
    add->setObjectName(QStringLiteral("addVariableAction"));
    // The platform's New shortcut adds a variable.
    add->setShortcut(QKeySequence::New);
    connect(add, &QAction::triggered, this, &VariablesListPage::addVariable);
    addToolbarItem(add, ToolbarPlacement::Primary);

    auto* more = new QAction(SymbolIcon::icon(QStringLiteral("ellipsis.circle")), variableText::more, this);
    more->setObjectName(QStringLiteral("moreAction"));
    auto* moreMenu = new QMenu(this);
    moreMenu->setObjectName(QStringLiteral("moreMenu"));
    more->setMenu(moreMenu);
    connect(menuAction(*moreMenu, QStringLiteral("pencil"), variableText::editEnvironment, "editEnvironmentAction"),
            &QAction::triggered, this, [this] { push(viewModel_->environmentEditorRoute()); });
    moreMenu->addSeparator();
    connect(menuAction(*moreMenu, QStringLiteral("square.and.arrow.down"), variableText::importMenu, "importAction"),
            &QAction::triggered, this, [this] { push(viewModel_->importRoute()); });
    export_ = menuAction(*moreMenu, QStringLiteral("square.and.arrow.up"), variableText::exportMenu, "exportAction");
    connect(export_, &QAction::triggered, this, [this] { push(viewModel_->exportRoute()); });
    addToolbarItem(more, ToolbarPlacement::Primary);

    setTabOrder(search_, list_);
    setTabOrder(list_, strip_);

    connect(viewModel_, &VariablesListViewModel::sectionsChanged, this, &VariablesListPage::updateContentState);
    // The view model already grouped once in its constructor, before this connection existed, so
    // that first state is applied by hand.
    updateContentState();
}

VariablesListPage::~VariablesListPage() = default;

QWidget* VariablesListPage::buildEmptyView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("emptyVariablesView"));
    auto* empty = new EmptyStateView(QStringLiteral("key"), variableText::noVariablesTitle, variableText::noVariablesDescription,
                                     variableText::addVariable, view);
    connect(empty, &EmptyStateView::actionTriggered, this, &VariablesListPage::addVariable);

    auto* import = new QPushButton(variableText::importFromFile, view);
    import->setObjectName(QStringLiteral("importFromFileButton"));
    import->setFont(systemFont(16));
    import->setFlat(true);
    import->setCursor(Qt::PointingHandCursor);
    QPalette colours = import->palette();
    // The import link takes the page's secondary colour as its text colour.
    colours.setColor(QPalette::ButtonText, etherealSecondary(palette()));
    import->setPalette(colours);
    connect(import, &QPushButton::clicked, this, [this] { push(viewModel_->importRoute()); });

    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(empty);
    layout->addWidget(import, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

void VariablesListPage::updateContentState() {
    // A gone project or environment leaves every widget as it stands.
    if (isRecordGone()) return;
    // The environment may have been renamed meanwhile.
    setTitle(viewModel_->title());
    list_->setAccessibleName(viewModel_->title());
    QWidget* shown = listPane_;
    // The empty state wins over no results: an environment with no variables shows it whatever the
    // search.
    if (viewModel_->showsEmptyState()) {
        shown = emptyView_;
    } else if (viewModel_->showsNoResults()) {
        noResultsTitle_->setText(uiText::noSearchResultsTitle(viewModel_->searchText()));
        shown = noResultsView_;
    }
    content_->setCurrentWidget(shown);
    strip_->setTitles(viewModel_->sectionTitles());
    // The capsule is hidden when there are no sections. `adjustSize` runs so that its size hint
    // reflects the new titles before `placeStrip` reads it.
    stripCapsule_->setVisible(!viewModel_->sectionTitles().isEmpty());
    stripCapsule_->adjustSize();
    export_->setEnabled(viewModel_->canExport());
    placeStrip();
}

// Places the capsule in `listPane_` coordinates at the viewport's right edge, centred vertically
// and never taller than the viewport. It then tells the delegate how much room to leave.
void VariablesListPage::placeStrip() {
    const QSize size = stripCapsule_->sizeHint();
    const QWidget* viewport = list_->viewport();
    // The viewport's origin is mapped into the pane, so the pane's 6px top margin and the list's
    // own offsets are included.
    const QRect area(viewport->mapTo(listPane_, QPoint(0, 0)), viewport->size());
    const int height = std::min(size.height(), area.height());
    // `QRect::right()` is `left + width - 1`, hence the `+ 1`. For a viewport at x 0, 400 wide,
    // with a 20px capsule: 399 - 8 - 20 + 1 = 372, so the capsule spans 372 to 391 and leaves 8px.
    // With a 500px viewport and a 300px hint, the top sits 100px down.
    stripCapsule_->setGeometry(area.right() - stripTrailingGap - size.width() + 1, area.top() + (area.height() - height) / 2,
                               size.width(), height);
    stripCapsule_->raise();
    // The rows end where the strip begins, whether a scroll bar narrows the viewport or not.
    const int clearance = stripCapsule_->isVisibleTo(list_) ? size.width() + stripTrailingGap + stripLeadingGap : 0;
    // The repaint happens only when the clearance changes, not on every resize.
    if (clearance != delegate_->stripClearance()) {
        delegate_->setStripClearance(clearance);
        list_->viewport()->update();
    }
}

bool VariablesListPage::isRecordGone() const { return viewModel_->isRecordGone(); }

std::optional<GoneRecordNotice> VariablesListPage::goneRecordNotice() const {
    return GoneRecordNotice::forRecords(viewModel_->project().get(), viewModel_->environment().get());
}

// With no current index the row is -1, which is passed to `variableAt` as it is.
std::shared_ptr<Variable> VariablesListPage::currentVariable() const { return model_->variableAt(list_->currentIndex().row()); }

template <class Route>
void VariablesListPage::push(const Route& route) {
    // Off a navigation stack, routes are dropped.
    if (NavigationStack* stack = navigationStack()) stack->pushRoute(route);
}

void VariablesListPage::addVariable() { push(viewModel_->addVariableRoute()); }

void VariablesListPage::editVariable(const std::shared_ptr<Variable>& variable) {
    if (variable) push(viewModel_->editVariableRoute(variable));
}

void VariablesListPage::copyVariable(const std::shared_ptr<Variable>& variable) { viewModel_->copyVariable(variable); }

// The view model keeps a single pending variable, so a second request before the alert is answered
// replaces the first. Cancel clears the pending variable, and confirm deletes whatever is pending
// at that moment.
void VariablesListPage::requestDelete(const std::shared_ptr<Variable>& variable) {
    if (!variable) return;
    viewModel_->requestDelete(variable);
    AlertRequest request{variableText::deleteVariableQuestion,
                         variableText::deleteVariableQuestion,
                         VariablesListViewModel::deleteMessage(*variable),
                         {{variableText::deleteCancel, AlertButtonRole::Cancel, [this] { viewModel_->cancelDelete(); }},
                          {variableText::deleteConfirm, AlertButtonRole::Destructive,
                           [this, key = QString::fromStdString(variable->id().uuidString())] {
                               // `keepNeighbourOnRemoval` gets the row's id string, not the
                               // variable, and is told after the outcome whether a deletion took
                               // place.
                               const auto keepNeighbour = keepNeighbourOnRemoval(list_, key);
                               viewModel_->deleteRequestedVariable(
                                   [this, keepNeighbour](const VariableViewModel::DeleteOutcome& outcome) {
                                       keepNeighbour(outcome.deleted);
                                       // An outcome that is not deleted but has no message (the
                                       // deletion dropped because another one is waiting for the
                                       // store lock) shows no alert.
                                       if (!outcome.deleted && !outcome.errorMessage.empty())
                                           services().alerts->inform(this, variableText::deleteFailedTitle,
                                                                     QString::fromStdString(outcome.errorMessage));
                                   });
                           }}},
                         QMessageBox::Warning};
    services().alerts->ask(this, request);
}

void VariablesListPage::scrollToSection(const QString& title) {
    // Titles with no section row are ignored.
    if (const auto row = model_->rowOfSection(title)) {
        // A batched layout may not have reached the header yet.
        layOutEveryRow(list_);
        list_->scrollTo(model_->index(*row), QAbstractItemView::PositionAtTop);
    }
}

bool VariablesListPage::eventFilter(QObject* watched, QEvent* event) {
    // Resizes are only noted and still pass on to `Page`.
    if (watched == list_->viewport() && event->type() == QEvent::Resize) placeStrip();
    // The keys act only when the list has a current variable. Handled keys return true, so the
    // list does not also act on them; any other key goes on to `Page`.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::shared_ptr<Variable> current = currentVariable();
        // `matches` follows the platform's Copy binding rather than a fixed key.
        if (current && key->matches(QKeySequence::Copy)) {
            copyVariable(current);
            return true;
        }
        if (current && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            editVariable(current);
            return true;
        }
        if (current && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
            requestDelete(current);
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

} // namespace tolvo::app
