#include "Tolvo/Screens/Environments/EnvironmentsListViewModel.hpp"

#include <algorithm>
#include <exception>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/SecretRemoval.hpp"
#include "Tolvo/Screens/Environments/EnvironmentDeletion.hpp"
#include "Tolvo/Screens/Environments/EnvironmentListModel.hpp"
#include "Tolvo/UI/SearchFilterModel.hpp"

namespace tolvo::app {

namespace {
bool isGone(const std::shared_ptr<PersistentModel>& record) {
    return !record || record->isDeleted() || record->modelContext() == nullptr;
}
} // namespace

EnvironmentsListViewModel::EnvironmentsListViewModel(ModelContext& context, KeychainService* keychain,
                                                     BackgroundWork* background, std::shared_ptr<Project> project,
                                                     QObject* parent)
    : QObject(parent), context_(context), keychain_(keychain), background_(background), project_(std::move(project)),
      model_(new EnvironmentListModel(context_, project_, this)), filter_(new SearchFilterModel(this)) {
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

EnvironmentsListViewModel::Result EnvironmentsListViewModel::moveEnvironments(QList<int> sourceRows, int destination) {
    if (!canReorder() || isGone(project_) || sourceRows.isEmpty()) return {Outcome::refused, {}};
    auto environments = environmentsInOrder(*project_);
    const int count = static_cast<int>(environments.size());
    std::sort(sourceRows.begin(), sourceRows.end());
    sourceRows.erase(std::unique(sourceRows.begin(), sourceRows.end()), sourceRows.end());
    if (destination < 0 || destination > count || sourceRows.front() < 0 || sourceRows.back() >= count)
        return {Outcome::refused, {}};

    // The usual move from offsets to an offset: the moved rows keep their order and land before what
    // stood at `destination`.
    std::vector<std::shared_ptr<EnvironmentGroup>> moved;
    std::vector<std::shared_ptr<EnvironmentGroup>> others;
    int insertAt = destination;
    for (int row = 0; row < count; ++row) {
        if (sourceRows.contains(row)) {
            moved.push_back(environments[static_cast<std::size_t>(row)]);
            if (row < destination) --insertAt;
        } else {
            others.push_back(environments[static_cast<std::size_t>(row)]);
        }
    }
    others.insert(others.begin() + insertAt, moved.begin(), moved.end());

    for (std::size_t index = 0; index < others.size(); ++index) others[index]->setOrder(static_cast<std::int64_t>(index));
    try {
        context_.save();
    } catch (const std::exception& error) {
        context_.rollback();
        return {Outcome::failed, QString::fromStdString(error.what())};
    }
    return {Outcome::done, {}};
}

void EnvironmentsListViewModel::requestDelete(const std::shared_ptr<EnvironmentGroup>& environment) {
    environmentToDelete_ = environment;
}

void EnvironmentsListViewModel::cancelDelete() { environmentToDelete_ = nullptr; }

EnvironmentsListViewModel::Result EnvironmentsListViewModel::confirmDelete() {
    const std::shared_ptr<EnvironmentGroup> pending = std::exchange(environmentToDelete_, nullptr);
    if (!pending) return {Outcome::refused, {}};
    return deleteEnvironment(pending);
}

EnvironmentsListViewModel::Result EnvironmentsListViewModel::deleteEnvironment(const std::shared_ptr<EnvironmentGroup>& environment) {
    if (!environment || environment->isDefault()) return {Outcome::refused, {}};
    EnvironmentDeletionResult deletion = app::deleteEnvironment(context_, project_, environment);
    if (!deletion.deleted) return {deletion.error.isEmpty() ? Outcome::refused : Outcome::failed, deletion.error};
    removeSecretsInBackground(background_, keychain_, this, std::move(deletion.deletedSecrets),
                              [this](int count) { emit secretsRemoved(count); });
    return {Outcome::done, {}};
}

bool EnvironmentsListViewModel::isRecordGone() const { return isGone(project_); }

} // namespace tolvo::app
