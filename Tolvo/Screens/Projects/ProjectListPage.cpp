#include "Tolvo/Screens/Projects/ProjectListPage.hpp"

#include <QAction>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "Tolvo/UI/EmptyStateView.hpp"
#include "Tolvo/Screens/Projects/ProjectListModel.hpp"
#include "Tolvo/Screens/Projects/ProjectRowDelegate.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/Shell/ShellText.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/ListViewStateKeeper.hpp"
#include "Tolvo/UI/RowContextMenu.hpp"
#include "Tolvo/UI/SearchFilterModel.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {

namespace {

QLabel* centredLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QAction* menuAction(QMenu& menu, const QString& symbol, const QString& text, const char* name) {
    QAction* action = menu.addAction(SymbolIcon::icon(symbol), uiText::literal(text));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

ProjectListPage::ProjectListPage(const AppServices& services, QWidget* parent)
    : Page(services, parent), model_(new ProjectListModel(*services.modelContext, this)), filter_(new SearchFilterModel(this)) {
    setObjectName(QStringLiteral("projectListPage"));
    setTitle(shellText::projectsTitle);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("projectSearchField"));
    search_->setPlaceholderText(shellText::searchPrompt);
    search_->setClearButtonEnabled(true);
    search_->addAction(SymbolIcon::icon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        filter_->setSearchText(text);
        updateContentState();
    });

    filter_->setSourceModel(model_);

    listPane_ = new QWidget(this);
    auto* header = new QLabel(shellText::myProjectsHeader, listPane_);
    header->setObjectName(QStringLiteral("projectSectionHeader"));
    header->setFont(fontFor(TextStyle::Subheadline, FontDesign::Default, QFont::DemiBold));
    setSecondaryTextColor(header);
    list_ = new QListView(listPane_);
    list_->setObjectName(QStringLiteral("projectList"));
    list_->setModel(filter_);
    list_->setItemDelegate(new ProjectRowDelegate(list_));
    list_->setAlternatingRowColors(true);
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setFrameShape(QFrame::NoFrame);
    list_->installEventFilter(this);
    new ListViewStateKeeper(list_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (auto project = projectAt(index)) emit projectChosen(project);
    });
    attachRowContextMenu(list_, [this](QMenu& menu, const QModelIndex& row) {
        const std::shared_ptr<Project> project = projectAt(row);
        if (!project) return;
        connect(menuAction(menu, QStringLiteral("pencil"), shellText::edit, "editProjectAction"), &QAction::triggered, this,
                [this, project] { emit editProjectRequested(project); });
        connect(menuAction(menu, QStringLiteral("square.and.arrow.up"), shellText::exportAndShare, "exportProjectAction"),
                &QAction::triggered, this, [this, project] { emit exportProjectRequested(project); });
        menu.addSeparator();
        connect(menuAction(menu, QStringLiteral("trash"), shellText::deleteItem, "deleteProjectAction"), &QAction::triggered,
                this, [this, project] { requestDelete(project); });
    });

    auto* listLayout = new QVBoxLayout(listPane_);
    listLayout->setContentsMargins(0, 8, 0, 0);
    listLayout->setSpacing(4);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(14, 0, 14, 0);
    headerRow->addWidget(header);
    listLayout->addLayout(headerRow);
    listLayout->addWidget(list_, 1);

    emptyProjects_ = buildEmptyProjectsView();
    searchUnavailable_ = buildSearchUnavailableView();

    content_ = new QStackedLayout;
    content_->addWidget(listPane_);
    content_->addWidget(emptyProjects_);
    content_->addWidget(searchUnavailable_);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 10, 12, 0);
    searchRow->addWidget(search_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(searchRow);
    layout->addLayout(content_, 1);

    connect(model_, &ProjectListModel::rebuilt, this, &ProjectListPage::updateContentState);
    updateContentState();
}

QWidget* ProjectListPage::buildEmptyProjectsView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("emptyProjectsView"));

    auto* icon = new QLabel(view);
    icon->setObjectName(QStringLiteral("emptyProjectsIcon"));
    icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("folder"), QSize(64, 64), etherealSecondary(palette()), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);

    auto* title = centredLabel(shellText::noProjectsTitle, fontFor(TextStyle::Title2, FontDesign::Default, QFont::Bold), view);
    title->setObjectName(QStringLiteral("emptyProjectsTitle"));
    auto* message = centredLabel(shellText::noProjectsDescription, fontFor(TextStyle::Subheadline), view);
    message->setObjectName(QStringLiteral("emptyProjectsMessage"));
    setSecondaryTextColor(message);

    auto* newProject = new QPushButton(SymbolIcon::icon(QStringLiteral("plus.circle.fill")), shellText::newProject, view);
    newProject->setObjectName(QStringLiteral("newProjectButton"));
    newProject->setDefault(true);
    newProject->setMinimumHeight(34);
    connect(newProject, &QPushButton::clicked, this, &ProjectListPage::newProjectRequested);

    auto* checkSync =
        new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.triangle.2.circlepath")), shellText::checkICloudSync, view);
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

QWidget* ProjectListPage::buildSearchUnavailableView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("searchUnavailableView"));
    auto* icon = new QLabel(view);
    icon->setPixmap(
        SymbolIcon::pixmap(QStringLiteral("magnifyingglass"), QSize(44, 44), etherealSecondary(palette()), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    searchUnavailableTitle_ = centredLabel(QString(), fontFor(TextStyle::Title2, FontDesign::Default, QFont::Bold), view);
    searchUnavailableTitle_->setObjectName(QStringLiteral("searchUnavailableTitle"));
    auto* message = centredLabel(shellText::noSearchResultsDescription, fontFor(TextStyle::Subheadline), view);
    message->setObjectName(QStringLiteral("searchUnavailableMessage"));
    setSecondaryTextColor(message);

    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(icon);
    layout->addWidget(searchUnavailableTitle_);
    layout->addWidget(message);
    layout->addStretch(1);
    return view;
}

void ProjectListPage::updateContentState() {
    QWidget* shown = listPane_;
    if (model_->isEmpty()) {
        shown = emptyProjects_;
    } else if (filter_->rowCount() == 0) {
        searchUnavailableTitle_->setText(shellText::noSearchResultsTitle(search_->text()));
        shown = searchUnavailable_;
    }
    content_->setCurrentWidget(shown);
}

std::shared_ptr<Project> ProjectListPage::projectAt(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    const QModelIndex source = index.model() == filter_ ? filter_->mapToSource(index) : index;
    return model_->projectAt(source.row());
}

std::shared_ptr<Project> ProjectListPage::projectAtRow(int row) const { return projectAt(filter_->index(row, 0)); }

int ProjectListPage::visibleRowCount() const { return filter_->rowCount(); }

QString ProjectListPage::searchText() const { return search_->text(); }

void ProjectListPage::setSearchText(const QString& text) { search_->setText(text); }

bool ProjectListPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::shared_ptr<Project> current = projectAt(list_->currentIndex());
        if (current && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            emit projectChosen(current);
            return true;
        }
        if (current && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
            requestDelete(current);
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

void ProjectListPage::requestDelete(const std::shared_ptr<Project>& project) {
    projectToDelete_ = project;
    AlertRequest request{shellText::deleteProjectTitle,
                         shellText::deleteProjectTitle,
                         project ? shellText::deleteProjectMessage(QString::fromStdString(project->name())) : QString(),
                         {{shellText::deleteProjectCancel, AlertButtonRole::Cancel, [this] { projectToDelete_ = nullptr; }},
                          {shellText::deleteProjectConfirm, AlertButtonRole::Destructive,
                           [this] {
                               const std::shared_ptr<Project> pending = std::exchange(projectToDelete_, nullptr);
                               if (pending) deleteProject(pending);
                           }}},
                         QMessageBox::Warning};
    services().alerts->ask(this, request);
}

bool ProjectListPage::deleteProject(const std::shared_ptr<Project>& project) {
    ModelContext& context = *services().modelContext;
    // Deleted meanwhile (for example by tolvo-mcp): nothing left to do.
    if (!project || project->modelContext() == nullptr || project->isDeleted()) return false;

    std::vector<Uuid> secretIds;
    for (const auto& variable : project->variables())
        if (variable->isSecret()) secretIds.push_back(variable->id());

    context.remove(project);
    try {
        context.save();
    } catch (const std::exception& error) {
        context.rollback();
        services().alerts->inform(this, shellText::deleteFailedTitle, QString::fromStdString(error.what()));
        return false;
    }
    // Only now that no record refers to them may the values go.
    if (!secretIds.empty()) removeSecretsInBackground(std::move(secretIds));
    return true;
}

void ProjectListPage::removeSecretsInBackground(std::vector<Uuid> ids) {
    KeychainService* keychain = services().keychain;
    if (keychain == nullptr) return;
    const int count = static_cast<int>(ids.size());
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, count] {
        watcher->deleteLater();
        emit secretsRemoved(count);
    });
    watcher->setFuture(QtConcurrent::run([keychain, ids = std::move(ids)] {
        keychain->removeMany(ids);
    }));
}

} // namespace tolvo::app
