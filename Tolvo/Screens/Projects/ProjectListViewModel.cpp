#include "Tolvo/UI/UIText.hpp"
#include "Tolvo/Screens/Projects/ProjectListViewModel.hpp"

#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Services/RecordDeletion.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/SecretRemoval.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"
#include "Tolvo/Screens/Projects/ProjectListModel.hpp"
#include "Tolvo/Screens/Projects/ProjectListText.hpp"
#include "Tolvo/UI/SearchFilterModel.hpp"

namespace tolvo::app {

ProjectListViewModel::ProjectListViewModel(ModelContext& context, KeychainService* keychain, BackgroundWork& background,
                                           QObject* parent)
    : QObject(parent), context_(context), keychain_(keychain), background_(background),
      storeLock_(new StoreWriteLock(context, &background, this)), projects_(new ProjectListModel(context, this)),
      shown_(new SearchFilterModel(this)) {
    shown_->setSourceModel(projects_);
    connect(projects_, &ProjectListModel::rebuilt, this, &ProjectListViewModel::updateContent);
    updateContent();
}

int ProjectListViewModel::shownCount() const { return shown_->rowCount(); }

std::shared_ptr<Project> ProjectListViewModel::shownProjectAt(int row) const {
    const QModelIndex index = shown_->mapToSource(shown_->index(row, 0));
    return index.isValid() ? projects_->projectAt(index.row()) : nullptr;
}

QString ProjectListViewModel::searchText() const { return shown_->searchText(); }

void ProjectListViewModel::setSearchText(const QString& text) {
    if (text == shown_->searchText()) return;
    shown_->setSearchText(text);
    emit searchTextChanged(text);
    updateContent();
}

QString ProjectListViewModel::noSearchResultsTitle() const { return uiText::noSearchResultsTitle(searchText()); }

void ProjectListViewModel::updateContent() {
    Content next = Content::projects;
    if (projects_->isEmpty())
        next = Content::noProjects;
    else if (shown_->rowCount() == 0)
        next = Content::noSearchResults;
    // The "No Results" title names the search, so a new search re-announces it.
    if (next == content_ && next != Content::noSearchResults) return;
    content_ = next;
    emit contentChanged(next);
}

QString ProjectListViewModel::deleteQuestionTitle() { return projectListText::deleteProjectTitle; }

QString ProjectListViewModel::deleteQuestionMessage(const Project& project) {
    return projectListText::deleteProjectMessage(QString::fromStdString(project.name()));
}

void ProjectListViewModel::deleteProject(const std::shared_ptr<Project>& project, std::function<void(const DeleteResult&)> done) {
    const auto answer = [done](const DeleteResult& result) {
        if (done) done(result);
    };
    if (!project) return answer({DeleteStatus::alreadyGone, {}});
    const bool asked = storeLock_->whenHeld([this, project, answer](StoreWriteLock::Held lock) {
        if (!lock) return answer({DeleteStatus::failed, lock.error()});
        std::optional<std::vector<Uuid>> orphaned;
        try {
            orphaned = recordDeletion::deleteProject(context_, *project);
        } catch (const std::exception& error) {
            return answer({DeleteStatus::failed, QString::fromStdString(error.what())});
        }
        if (!orphaned) return answer({DeleteStatus::alreadyGone, {}});
        if (!orphaned->empty()) removeSecretsInBackground(std::move(*orphaned));
        answer({DeleteStatus::deleted, {}});
    });
    if (!asked) answer({DeleteStatus::alreadyGone, {}});
}

void ProjectListViewModel::removeSecretsInBackground(std::vector<Uuid> ids) {
    if (keychain_ == nullptr) return;
    if (pendingRemovals_++ == 0) emit isRemovingSecretsChanged(true);
    app::removeSecretsInBackground(&background_, keychain_, this, std::move(ids), [this](int count) {
        if (--pendingRemovals_ == 0) emit isRemovingSecretsChanged(false);
        emit secretsRemoved(count);
    });
}

} // namespace tolvo::app
