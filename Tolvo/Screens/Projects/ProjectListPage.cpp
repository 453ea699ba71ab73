#include "Tolvo/Screens/Projects/ProjectListPage.hpp"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Tolvo/Screens/Projects/ProjectListModel.hpp"
#include "Tolvo/Screens/Projects/ProjectListText.hpp"
#include "Tolvo/Screens/Projects/ProjectListViewModel.hpp"
#include "Tolvo/Screens/Projects/ProjectRowDelegate.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/RecordList.hpp"
#include "Tolvo/UI/StoreWaitBanner.hpp"
#include "Tolvo/UI/RowContextMenu.hpp"
#include "Tolvo/UI/SearchFilterModel.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/UIText.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

ProjectListPage::ProjectListPage(const AppServices& services, QWidget* parent)
    : Page(services, parent),
      viewModel_(new ProjectListViewModel(*services.modelContext, services.keychain, *services.background, this)) {
    setObjectName(QStringLiteral("projectListPage"));
    setTitle(projectListText::title);

    search_ = makeSearchField(QStringLiteral("projectSearchField"), projectListText::searchPrompt,
                              projectListText::searchFieldName, this);
    connect(search_, &QLineEdit::textChanged, viewModel_, &ProjectListViewModel::setSearchText);
    connect(viewModel_, &ProjectListViewModel::searchTextChanged, this, [this](const QString& text) {
        if (search_->text() != text) search_->setText(text);
    });

    listPane_ = buildListPane();

    content_ = new QStackedLayout;
    content_->addWidget(listPane_);

    searchPageLayout(this, search_)->addLayout(content_, 1);
    StoreWaitBanner::follow(this, viewModel_->storeLock());

    connect(viewModel_, &ProjectListViewModel::contentChanged, this, &ProjectListPage::showContent);
    showContent();
}

QWidget* ProjectListPage::buildListPane() {
    auto* pane = new QWidget(this);
    auto* header = listSectionHeader(projectListText::myProjectsHeader, QStringLiteral("projectSectionHeader"), pane);
    list_ = new QListView(pane);
    list_->setObjectName(QStringLiteral("projectList"));
    list_->setAccessibleName(projectListText::listName);
    header->setBuddy(list_);
    list_->setModel(viewModel_->shownProjects());
    list_->setItemDelegate(new ProjectRowDelegate(list_));
    styleRecordList(list_);
    leadSearchIntoList(search_, list_);
    list_->installEventFilter(this);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (auto project = projectAt(index)) emit projectChosen(project);
    });
    attachRowContextMenu(list_, [this](QMenu& menu, const QModelIndex& row) {
        const std::shared_ptr<Project> project = projectAt(row);
        if (!project) return;
        connect(addMenuAction(menu, QStringLiteral("pencil"), projectListText::edit, "editProjectAction"), &QAction::triggered,
                this, [this, project] { emit editProjectRequested(project); });
        connect(
            addMenuAction(menu, QStringLiteral("square.and.arrow.up"), projectListText::exportAndShare, "exportProjectAction"),
            &QAction::triggered, this, [this, project] { emit exportProjectRequested(project); });
        menu.addSeparator();
        connect(addMenuAction(menu, QStringLiteral("trash"), projectListText::deleteItem, "deleteProjectAction"),
                &QAction::triggered, this, [this, project] { requestDelete(project); });
    });

    layOutHeadedList(pane, header, list_);
    return pane;
}

QWidget* ProjectListPage::buildEmptyProjectsView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("emptyProjectsView"));

    auto* icon = plainLabel({}, view);
    icon->setObjectName(QStringLiteral("emptyProjectsIcon"));
    markDecorative(icon);
    icon->setPixmap(
        SymbolIcon::pixmap(QStringLiteral("folder"), QSize(64, 64), etherealSecondary(palette()), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);

    auto* title =
        centredLabel(projectListText::noProjectsTitle, fontFor(TextStyle::Title2, FontDesign::Default, QFont::Bold), view);
    title->setObjectName(QStringLiteral("emptyProjectsTitle"));
    auto* message = centredLabel(projectListText::noProjectsDescription, fontFor(TextStyle::Subheadline), view);
    message->setObjectName(QStringLiteral("emptyProjectsMessage"));
    setSecondaryTextColor(message);

    auto* newProject = new QPushButton(SymbolIcon::icon(QStringLiteral("plus.circle.fill")), projectListText::newProject, view);
    newProject->setObjectName(QStringLiteral("newProjectButton"));
    newProject->setDefault(true);
    newProject->setMinimumHeight(34);
    connect(newProject, &QPushButton::clicked, this, &ProjectListPage::newProjectRequested);

    auto* checkSync =
        new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.triangle.2.circlepath")), projectListText::checkICloudSync, view);
    checkSync->setObjectName(QStringLiteral("checkICloudSyncButton"));
    checkSync->setMinimumHeight(34);
    connect(checkSync, &QPushButton::clicked, this, &ProjectListPage::syncDetailsRequested);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(title);
    texts->addWidget(message);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(40, 0, 40, 0);
    buttons->addWidget(newProject);
    buttons->addWidget(checkSync);

    auto* column = new QWidget(view);
    column->setMaximumWidth(380);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setSpacing(24);
    columnLayout->addWidget(icon);
    columnLayout->addLayout(texts);
    columnLayout->addLayout(buttons);

    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    layout->addWidget(column, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

void ProjectListPage::showContent() {
    switch (viewModel_->content()) {
    case ProjectListViewModel::Content::projects: content_->setCurrentWidget(listPane_); break;
    // The two views without rows are built when first shown: a store with projects starts without
    // drawing their symbols.
    case ProjectListViewModel::Content::noProjects:
        if (emptyProjects_ == nullptr) content_->addWidget(emptyProjects_ = buildEmptyProjectsView());
        content_->setCurrentWidget(emptyProjects_);
        break;
    case ProjectListViewModel::Content::noSearchResults:
        if (searchUnavailable_ == nullptr)
            content_->addWidget(searchUnavailable_ =
                                    searchUnavailableView(QStringLiteral("search"), &searchUnavailableTitle_, this));
        searchUnavailableTitle_->setText(viewModel_->noSearchResultsTitle());
        content_->setCurrentWidget(searchUnavailable_);
        break;
    }
}

ProjectListModel* ProjectListPage::model() const { return viewModel_->projects(); }

std::shared_ptr<Project> ProjectListPage::projectAt(const QModelIndex& index) const {
    return index.isValid() ? viewModel_->shownProjectAt(index.row()) : nullptr;
}

std::shared_ptr<Project> ProjectListPage::projectAtRow(int row) const { return viewModel_->shownProjectAt(row); }

int ProjectListPage::visibleRowCount() const { return viewModel_->shownCount(); }

QString ProjectListPage::searchText() const { return search_->text(); }

void ProjectListPage::setSearchText(const QString& text) { search_->setText(text); }

void ProjectListPage::showEvent(QShowEvent* event) {
    // Counts read ahead while the window was built come in before the rows are first drawn.
    model()->takeCountsRead();
    Page::showEvent(event);
}

bool ProjectListPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::shared_ptr<Project> current = projectAt(list_->currentIndex());
        const RowKeyAction action = rowKeyAction(*key);
        if (current && action == RowKeyAction::open) {
            emit projectChosen(current);
            return true;
        }
        if (current && action == RowKeyAction::remove) {
            requestDelete(current);
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

void ProjectListPage::requestDelete(const std::shared_ptr<Project>& project) {
    if (!project) return;
    const auto confirmed = [this, project] {
        const auto keepNeighbour = keepNeighbourOnRemoval(list_, QString::fromStdString(project->id().uuidString()));
        viewModel_->deleteProject(project, [this, keepNeighbour](const ProjectListViewModel::DeleteResult& result) {
            keepNeighbour(result.status != ProjectListViewModel::DeleteStatus::failed);
            if (result.status == ProjectListViewModel::DeleteStatus::failed)
                services().alerts->inform(this, projectListText::deleteFailedTitle, result.failureMessage);
        });
    };
    const AlertRequest request{ProjectListViewModel::deleteQuestionTitle(),
                               ProjectListViewModel::deleteQuestionTitle(),
                               ProjectListViewModel::deleteQuestionMessage(*project),
                               {{projectListText::deleteProjectCancel, AlertButtonRole::Cancel},
                                {projectListText::deleteProjectConfirm, AlertButtonRole::Destructive, confirmed}},
                               QMessageBox::Warning};
    services().alerts->ask(this, request);
}

} // namespace tolvo::app
