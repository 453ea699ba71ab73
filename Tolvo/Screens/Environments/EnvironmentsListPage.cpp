#include "Tolvo/Screens/Environments/EnvironmentsListPage.hpp"

#include <memory>
#include <optional>

#include <QAction>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMenu>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "Tolvo/Screens/Environments/EnvironmentListModel.hpp"
#include "Tolvo/Screens/Environments/EnvironmentRowDelegate.hpp"
#include "Tolvo/Screens/Environments/EnvironmentText.hpp"
#include "Tolvo/Screens/Environments/EnvironmentsListViewModel.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/EmptyStateView.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/RecordList.hpp"
#include "Tolvo/UI/RowContextMenu.hpp"
#include "Tolvo/UI/SearchFilterModel.hpp"
#include "Tolvo/UI/StoreWaitBanner.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {

namespace {

QAction* toolbarAction(QWidget* owner, const QString& symbol, const QString& text, const char* name) {
    auto* action = new QAction(SymbolIcon::icon(symbol), uiText::literal(text), owner);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

EnvironmentListView::EnvironmentListView(QWidget* parent) : QListView(parent) {
    setDragDropOverwriteMode(false);
    setDropIndicatorShown(true);
    setDefaultDropAction(Qt::MoveAction);
    setReorderable(true);
}

void EnvironmentListView::setReorderable(bool reorderable) {
    setDragEnabled(reorderable);
    setAcceptDrops(reorderable);
    viewport()->setAcceptDrops(reorderable);
    setDragDropMode(reorderable ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
}

int EnvironmentListView::destinationAt(const QPoint& point) const {
    const QModelIndex target = indexAt(point);
    if (!target.isValid()) return model() != nullptr ? model()->rowCount() : 0;
    return target.row() + (point.y() >= visualRect(target).center().y() ? 1 : 0);
}

bool EnvironmentListView::dropRows(const QMimeData* mime, const QPoint& point) {
    if (!isReorderable() || model() == nullptr || mime == nullptr || !mime->hasFormat(model()->mimeTypes().value(0)))
        return false;
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows << index.row();
    if (rows.isEmpty() && currentIndex().isValid()) rows << currentIndex().row();
    if (rows.isEmpty()) return false;
    emit moveRequested(rows, destinationAt(point));
    return true;
}

void EnvironmentListView::dropEvent(QDropEvent* event) {
    // Only rows dragged from this list; a drag from elsewhere in the application is refused.
    if (event->source() != this || !dropRows(event->mimeData(), event->position().toPoint())) {
        event->ignore();
        return;
    }
    // Taken as a copy, so the view never tries to remove the dragged rows itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setState(QAbstractItemView::NoState);
    viewport()->update();
}

EnvironmentsListPage::EnvironmentsListPage(const AppServices& services, std::shared_ptr<Project> project, QWidget* parent)
    : Page(services, parent), viewModel_(new EnvironmentsListViewModel(*services.modelContext, services.keychain,
                                                                       services.background, std::move(project), this)) {
    setObjectName(QStringLiteral("environmentsListPage"));
    setTitle(viewModel_->title());
    connect(viewModel_, &EnvironmentsListViewModel::titleChanged, this, &Page::setTitle);

    search_ = makeSearchField(QStringLiteral("environmentSearchField"), environmentText::searchPrompt,
                              environmentText::searchPrompt, this);
    connect(search_, &QLineEdit::textChanged, viewModel_, &EnvironmentsListViewModel::setSearchText);

    listPane_ = new QWidget(this);
    auto* header = listSectionHeader(environmentText::sectionHeader, QStringLiteral("environmentSectionHeader"), listPane_);
    list_ = new EnvironmentListView(listPane_);
    list_->setObjectName(QStringLiteral("environmentList"));
    list_->setAccessibleName(environmentText::sectionHeader);
    list_->setModel(viewModel_->visibleRows());
    list_->setItemDelegate(new EnvironmentRowDelegate(list_));
    styleRecordList(list_);
    leadSearchIntoList(search_, list_);
    list_->installEventFilter(this);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { openEnvironment(environmentAt(index)); });
    connect(list_, &EnvironmentListView::moveRequested, this, &EnvironmentsListPage::moveEnvironments);
    attachRowContextMenu(list_, [this](QMenu& menu, const QModelIndex& row) {
        const std::shared_ptr<EnvironmentGroup> environment = environmentAt(row);
        if (!environment) return;
        if (environment->isDefault()) {
            connect(addMenuAction(menu, QStringLiteral("eye"), environmentText::viewAction, "viewEnvironmentAction"),
                    &QAction::triggered, this, [this, environment] { editEnvironment(environment); });
            return;
        }
        connect(addMenuAction(menu, QStringLiteral("pencil"), environmentText::editAction, "editEnvironmentAction"),
                &QAction::triggered, this, [this, environment] { editEnvironment(environment); });
        connect(addMenuAction(menu, QStringLiteral("trash"), environmentText::deleteAction, "deleteEnvironmentAction"),
                &QAction::triggered, this, [this, environment] { requestDelete(environment); });
    });

    layOutHeadedList(listPane_, header, list_);

    emptyEnvironments_ = new EmptyStateView(QStringLiteral("square.stack"), environmentText::noEnvironmentsTitle,
                                            environmentText::noEnvironmentsDescription, environmentText::addEnvironment, this);
    emptyEnvironments_->setObjectName(QStringLiteral("emptyEnvironmentsView"));
    connect(emptyEnvironments_, &EmptyStateView::actionTriggered, this, [this] { push(viewModel_->addRoute()); });
    searchUnavailable_ = searchUnavailableView(QStringLiteral("environmentSearch"), &searchUnavailableTitle_, this);

    content_ = new QStackedLayout;
    content_->addWidget(listPane_);
    content_->addWidget(emptyEnvironments_);
    content_->addWidget(searchUnavailable_);

    searchPageLayout(this, search_)->addLayout(content_, 1);
    StoreWaitBanner::follow(this, viewModel_->storeLock());

    add_ = toolbarAction(this, QStringLiteral("plus"), environmentText::addAction, "addEnvironmentAction");
    add_->setShortcut(QKeySequence::New);
    add_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(add_, &QAction::triggered, this, [this] { push(viewModel_->addRoute()); });
    editProject_ = toolbarAction(this, QStringLiteral("pencil"), environmentText::editProjectAction, "editProjectAction");
    connect(editProject_, &QAction::triggered, this, [this] { push(viewModel_->editProjectRoute()); });
    export_ =
        toolbarAction(this, QStringLiteral("square.and.arrow.up"), environmentText::exportAndShareAction, "exportProjectAction");
    export_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    export_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(export_, &QAction::triggered, this, [this] { push(viewModel_->exportRoute()); });
    addToolbarItem(editProject_, ToolbarPlacement::Secondary);
    addToolbarItem(export_, ToolbarPlacement::Secondary);
    addToolbarItem(add_, ToolbarPlacement::Primary);
    QWidget::addAction(add_);
    QWidget::addAction(export_);

    connect(viewModel_, &EnvironmentsListViewModel::contentChanged, this, &EnvironmentsListPage::updateContent);
    connect(viewModel_, &EnvironmentsListViewModel::canReorderChanged, this, &EnvironmentsListPage::updateContent);
    connect(viewModel_->visibleRows(), &QAbstractItemModel::modelReset, this, &EnvironmentsListPage::updateContent);
    updateContent();
    setFocusProxy(list_);
}

void EnvironmentsListPage::updateContent() {
    switch (viewModel_->content()) {
    case EnvironmentsListViewModel::Content::list: content_->setCurrentWidget(listPane_); break;
    case EnvironmentsListViewModel::Content::noEnvironments: content_->setCurrentWidget(emptyEnvironments_); break;
    case EnvironmentsListViewModel::Content::noSearchResults:
        searchUnavailableTitle_->setText(uiText::noSearchResultsTitle(viewModel_->searchText()));
        content_->setCurrentWidget(searchUnavailable_);
        break;
    }
    const bool reorderable = viewModel_->canReorder();
    list_->setReorderable(reorderable);
}

void EnvironmentsListPage::setSearchText(const QString& text) { search_->setText(text); }

std::shared_ptr<EnvironmentGroup> EnvironmentsListPage::environmentAt(const QModelIndex& index) const {
    return index.isValid() ? viewModel_->environmentAtVisibleRow(index.row()) : nullptr;
}

template <class Route>
void EnvironmentsListPage::push(const Route& route) {
    if (NavigationStack* stack = navigationStack()) stack->pushRoute(route);
}

void EnvironmentsListPage::openEnvironment(const std::shared_ptr<EnvironmentGroup>& environment) {
    if (environment) push(viewModel_->openRoute(environment));
}

void EnvironmentsListPage::editEnvironment(const std::shared_ptr<EnvironmentGroup>& environment) {
    if (environment) push(viewModel_->editRoute(environment));
}

void EnvironmentsListPage::requestDelete(const std::shared_ptr<EnvironmentGroup>& environment) {
    if (!environment || environment->isDefault()) return;
    viewModel_->requestDelete(environment);
    AlertRequest request{environmentText::deleteAlertTitle,
                         environmentText::deleteAlertTitle,
                         environmentText::deleteAlertMessage(QString::fromStdString(environment->name())),
                         {{environmentText::deleteAlertCancel, AlertButtonRole::Cancel, [this] { viewModel_->cancelDelete(); }},
                          {environmentText::deleteAlertConfirm, AlertButtonRole::Destructive,
                           [this, key = QString::fromStdString(environment->id().uuidString())] {
                               const auto keepNeighbour = keepNeighbourOnRemoval(list_, key);
                               viewModel_->confirmDelete([this, keepNeighbour](const EnvironmentsListViewModel::Result& result) {
                                   keepNeighbour(result.outcome == EnvironmentsListViewModel::Outcome::done);
                                   if (result.outcome == EnvironmentsListViewModel::Outcome::failed)
                                       services().alerts->inform(this, environmentText::listDeleteFailedTitle, result.error);
                               });
                           }}},
                         QMessageBox::Warning};
    services().alerts->ask(this, request);
}

bool EnvironmentsListPage::moveEnvironments(const QList<int>& rows, int destination) {
    auto answer = std::make_shared<std::optional<EnvironmentsListViewModel::Outcome>>();
    viewModel_->moveEnvironments(rows, destination, [this, answer](const EnvironmentsListViewModel::Result& result) {
        *answer = result.outcome;
        if (result.outcome == EnvironmentsListViewModel::Outcome::failed)
            services().alerts->inform(this, environmentText::reorderFailedTitle, result.error);
    });
    // No answer yet: the move waits for another program to let go of the store's lock.
    return !answer->has_value() || **answer == EnvironmentsListViewModel::Outcome::done;
}

void EnvironmentsListPage::moveCurrentBy(int offset) {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid() || !viewModel_->canReorder()) return;
    const int row = current.row();
    const int target = row + offset;
    if (target < 0 || target >= viewModel_->visibleRowCount()) return;
    // Moving down by one lands after the next row.
    moveEnvironments({row}, offset > 0 ? target + 1 : target);
    list_->setCurrentIndex(list_->model()->index(target, 0));
}

bool EnvironmentsListPage::isRecordGone() const { return viewModel_->isRecordGone(); }

std::optional<GoneRecordNotice> EnvironmentsListPage::goneRecordNotice() const {
    return GoneRecordNotice::forRecords(viewModel_->project().get());
}

bool EnvironmentsListPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::shared_ptr<EnvironmentGroup> current = environmentAt(list_->currentIndex());
        const RowKeyAction action = rowKeyAction(*key);
        if (current && key->modifiers() == Qt::NoModifier && action == RowKeyAction::open) {
            openEnvironment(current);
            return true;
        }
        // The drag's keyboard counterpart.
        if (current && key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            moveCurrentBy(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
        if (current && action == RowKeyAction::remove) {
            requestDelete(current);
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

} // namespace tolvo::app
