#include "Tolvo/Screens/Environments/EnvironmentsListViewModel.hpp"

#include <algorithm>
#include <exception>
#include <optional>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Services/SecretRemoval.hpp"
#include "Tolvo/Screens/Environments/EnvironmentDeletion.hpp"
#include "Tolvo/Screens/Environments/EnvironmentListModel.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"
#include "Tolvo/UI/SearchFilterModel.hpp"

namespace tolvo::app {

namespace {
bool isGone(const std::shared_ptr<PersistentModel>& record) {
    return !record || record->isDeleted() || record->modelContext() == nullptr;
}
} // namespace

EnvironmentsListViewModel::EnvironmentsListViewModel(ModelContext& context, KeychainService* keychain, BackgroundWork* background,
                                                     std::shared_ptr<Project> project, QObject* parent)
    : QObject(parent), context_(context), storeLock_(new StoreWriteLock(context, background, this)), keychain_(keychain),
      background_(background), project_(std::move(project)), model_(new EnvironmentListModel(context_, project_, this)),
      filter_(new SearchFilterModel(this)) {
    setObjectName(QStringLiteral("environmentsListViewModel"));
    filter_->setSourceModel(model_);
    connect(model_, &EnvironmentListModel::rebuilt, this, &EnvironmentsListViewModel::refresh);
    refresh();
}

std::shared_ptr<EnvironmentGroup> EnvironmentsListViewModel::environmentAtVisibleRow(int row) const {
    const QModelIndex source = filter_->mapToSource(filter_->index(row, 0));
    return source.isValid() ? model_->environmentAt(source.row()) : nullptr;
}

int EnvironmentsListViewModel::visibleRowCount() const { return filter_->rowCount(); }

QString EnvironmentsListViewModel::searchText() const { return filter_->searchText(); }

void EnvironmentsListViewModel::setSearchText(const QString& text) {
    if (text == filter_->searchText()) return;
    const bool couldReorder = canReorder();
    filter_->setSearchText(text);
    refresh();
    if (canReorder() != couldReorder) emit canReorderChanged(canReorder());
}

bool EnvironmentsListViewModel::canReorder() const { return filter_->searchText().isEmpty(); }

void EnvironmentsListViewModel::refresh() {
    if (!isGone(project_)) {
        const QString title = QString::fromStdString(project_->name());
        if (title != title_) {
            title_ = title;
            emit titleChanged(title_);
        }
    }
    Content content = Content::list;
    if (model_->rowCount() == 0)
        content = Content::noEnvironments;
    else if (filter_->rowCount() == 0)
        content = Content::noSearchResults;
    if (content != content_) {
        content_ = content;
        emit contentChanged(content_);
    }
}

EnvironmentRoute EnvironmentsListViewModel::openRoute(const std::shared_ptr<EnvironmentGroup>& environment) const {
    return EnvironmentRoute::variablesList(project_, environment);
}
EnvironmentRoute EnvironmentsListViewModel::editRoute(const std::shared_ptr<EnvironmentGroup>& environment) const {
    return EnvironmentRoute::environmentEditor(project_, environment);
}
EnvironmentRoute EnvironmentsListViewModel::addRoute() const { return EnvironmentRoute::environmentEditor(project_); }
ProjectRoute EnvironmentsListViewModel::editProjectRoute() const { return ProjectRoute::projectEditor(project_); }
ProjectRoute EnvironmentsListViewModel::exportRoute() const { return ProjectRoute::projectExport(project_); }

void EnvironmentsListViewModel::withLock(std::function<Result()> write, Done done) {
    const bool asked = storeLock_->whenHeld([write = std::move(write), done](StoreWriteLock::Held lock) {
        const Result result = lock ? write() : Result{Outcome::failed, lock.error()};
        if (done) done(result);
    });
    if (!asked && done) done({Outcome::refused, {}});
}

void EnvironmentsListViewModel::moveEnvironments(QList<int> sourceRows, int destination, Done done) {
    const auto refuse = [&done] {
        if (done) done({Outcome::refused, {}});
    };
    if (!canReorder() || isGone(project_) || sourceRows.isEmpty()) return refuse();
    const auto shown = environmentsInOrder(*project_);
    const int count = static_cast<int>(shown.size());
    std::sort(sourceRows.begin(), sourceRows.end());
    sourceRows.erase(std::unique(sourceRows.begin(), sourceRows.end()), sourceRows.end());
    if (destination < 0 || destination > count || sourceRows.front() < 0 || sourceRows.back() >= count) return refuse();

    // The rows name the list as it was shown; the move is kept as records: the moved environments, in
    // their order, and those that stood from `destination` on, the first still there being where the
    // moved ones land.
    std::vector<std::shared_ptr<EnvironmentGroup>> moved;
    std::vector<std::shared_ptr<EnvironmentGroup>> landBefore;
    for (int row = 0; row < count; ++row) {
        const auto& environment = shown[static_cast<std::size_t>(row)];
        if (sourceRows.contains(row))
            moved.push_back(environment);
        else if (row >= destination)
            landBefore.push_back(environment);
    }

    // The store's write lock before the renumbering: it numbers the environments as they are in the
    // store now, so one another program just added (or deleted) is numbered with the rest and no two
    // end up with the same order.
    withLock(
        [this, moved = std::move(moved), landBefore = std::move(landBefore)]() -> Result {
            if (isGone(project_)) return {Outcome::refused, {}};

            const auto isMoved = [&moved](const std::shared_ptr<EnvironmentGroup>& environment) {
                return std::find(moved.begin(), moved.end(), environment) != moved.end();
            };
            std::vector<std::shared_ptr<EnvironmentGroup>> ordered;
            for (const auto& environment : environmentsInOrder(*project_))
                if (!isMoved(environment)) ordered.push_back(environment);
            auto insertAt = ordered.end();
            for (const auto& anchor : landBefore) {
                if (const auto found = std::find(ordered.begin(), ordered.end(), anchor); found != ordered.end()) {
                    insertAt = found;
                    break;
                }
            }
            std::vector<std::shared_ptr<EnvironmentGroup>> stillThere;
            for (const auto& environment : moved)
                if (!isGone(environment)) stillThere.push_back(environment);
            ordered.insert(insertAt, stillThere.begin(), stillThere.end());

            try {
                for (std::size_t index = 0; index < ordered.size(); ++index)
                    if (ordered[index]->order() != static_cast<std::int64_t>(index))
                        ordered[index]->setOrder(static_cast<std::int64_t>(index));
                context_.save();
            } catch (const std::exception& error) {
                context_.rollback();
                return {Outcome::failed, QString::fromStdString(error.what())};
            }
            return {Outcome::done, {}};
        },
        std::move(done));
}

void EnvironmentsListViewModel::requestDelete(const std::shared_ptr<EnvironmentGroup>& environment) {
    environmentToDelete_ = environment;
}

void EnvironmentsListViewModel::cancelDelete() { environmentToDelete_ = nullptr; }

void EnvironmentsListViewModel::confirmDelete(Done done) {
    const std::shared_ptr<EnvironmentGroup> pending = std::exchange(environmentToDelete_, nullptr);
    if (!pending) {
        if (done) done({Outcome::refused, {}});
        return;
    }
    deleteEnvironment(pending, std::move(done));
}

void EnvironmentsListViewModel::deleteEnvironment(const std::shared_ptr<EnvironmentGroup>& environment, Done done) {
    if (!environment || environment->isDefault()) {
        if (done) done({Outcome::refused, {}});
        return;
    }
    withLock(
        [this, environment]() -> Result {
            EnvironmentDeletionResult deletion = app::deleteEnvironment(context_, project_, environment);
            if (!deletion.deleted) return {deletion.error.isEmpty() ? Outcome::refused : Outcome::failed, deletion.error};
            removeSecretsInBackground(background_, keychain_, this, std::move(deletion.deletedSecrets),
                                      [this](int count) { emit secretsRemoved(count); });
            return {Outcome::done, {}};
        },
        std::move(done));
}

bool EnvironmentsListViewModel::isRecordGone() const { return isGone(project_); }

} // namespace tolvo::app
