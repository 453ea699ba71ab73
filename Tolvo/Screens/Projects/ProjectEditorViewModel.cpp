#include "Tolvo/Screens/Projects/ProjectEditorViewModel.hpp"

#include <exception>

#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Screens/Projects/ProjectEditorText.hpp"
#include "Tolvo/Services/RecordGone.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"

namespace tolvo::app {

const QStringList& ProjectEditorViewModel::icons() {
    static const QStringList list{
        "folder.fill",
        "tray.full.fill",
        "archivebox.fill",
        "cube.fill",
        "shippingbox.fill",
        "externaldrive.fill",
        "server.rack",
        "desktopcomputer",
        "laptopcomputer",
        "iphone",
        "ipad",
        "applewatch",
        "globe",
        "network",
        "cloud.fill",
        "bolt.fill",
        "flame.fill",
        "leaf.fill",
        "star.fill",
        "heart.fill",
        "flag.fill",
    };
    return list;
}

namespace {

// The name to store, kept in UTF-8: decoding it into a QString would drop a leading byte-order mark,
// which the name rule must see to refuse.
std::string storedNameText(const QString& typed) { return text::lowercased(text::trimmingBlanks(typed.toStdString())); }

} // namespace

QString ProjectEditorViewModel::storedName(const QString& typed) { return QString::fromStdString(storedNameText(typed)); }

ProjectEditorViewModel::ProjectEditorViewModel(ModelContext& context, BackgroundWork* background,
                                               std::shared_ptr<Project> project, QObject* parent)
    : QObject(parent), context_(context), storeLock_(new StoreWriteLock(context, background, this)), project_(std::move(project)),
      selectedIcon_(QString::fromUtf8(Project::defaultIcon.data(), static_cast<qsizetype>(Project::defaultIcon.size()))) {
    setObjectName(QStringLiteral("projectEditorViewModel"));
    load();
}

QString ProjectEditorViewModel::title() const {
    return isNewProject() ? projectEditorText::newProjectTitle : projectEditorText::editProjectTitle;
}

QString ProjectEditorViewModel::confirmTitle() const {
    return isNewProject() ? projectEditorText::create : projectEditorText::save;
}

void ProjectEditorViewModel::setName(const QString& name) {
    if (name == name_) return;
    const bool couldSave = canSave();
    name_ = name;
    emit nameChanged(name_);
    if (canSave() != couldSave) emit canSaveChanged(canSave());
}

void ProjectEditorViewModel::setSelectedIcon(const QString& icon) {
    if (icon == selectedIcon_) return;
    selectedIcon_ = icon;
    emit selectedIconChanged(selectedIcon_);
}

QString ProjectEditorViewModel::previewName() const {
    return name_.isEmpty() ? projectEditorText::previewPlaceholderName : name_;
}

bool ProjectEditorViewModel::canSave() const { return !text::trimmingBlanks(name_.toStdString()).empty(); }

void ProjectEditorViewModel::load() {
    if (!project_ || isRecordGone()) return;
    setName(QString::fromStdString(project_->name()));
    setSelectedIcon(QString::fromStdString(project_->icon()));
}

void ProjectEditorViewModel::save(std::function<void(SaveResult)> done) {
    const auto answer = [&done](SaveResult result) {
        if (done) done(std::move(result));
    };
    if (storedNameText(name_).empty() || (project_ && isRecordGone()) || storeWriteRefusal(context_))
        return answer({SaveOutcome::refused, {}});
    const bool asked = storeLock_->whenHeld([this, done](StoreWriteLock::Held lock) {
        SaveResult result = lock ? saveHoldingLock() : SaveResult{SaveOutcome::failed, lock.error()};
        if (done) done(std::move(result));
    });
    if (!asked) answer({SaveOutcome::refused, {}});
}

ProjectEditorViewModel::SaveResult ProjectEditorViewModel::saveHoldingLock() {
    const std::string stored = storedNameText(name_);
    // The name may have been cleared, or the project deleted, while the save waited.
    if (stored.empty()) return {SaveOutcome::refused, {}};
    if (project_ && isRecordGone()) return {SaveOutcome::refused, {}};
    if (storeWriteRefusal(context_)) return {SaveOutcome::refused, {}};
    // A name made or renamed here must not split a line it is written on nor read as another; a
    // stored name that is only kept is not judged again.
    if (!project_ || project_->name() != stored) {
        if (const auto refused = nameError(NameKind::project, stored))
            return {SaveOutcome::failed, QString::fromStdString(refused->what())};
    }

    std::shared_ptr<Project> created;
    if (project_) {
        project_->setName(stored);
        project_->setIcon(selectedIcon_.toStdString());
        project_->setColorHex(projectColor);
    } else {
        created = Project::create(stored, projectColor, std::string(Project::defaultIcon));
        created->setIcon(selectedIcon_.toStdString());
        created->setColorHex(projectColor);
        context_.insert(created);
        EnvironmentGroup::createDefaults(created, &context_);
    }
    try {
        context_.save();
    } catch (const std::exception& error) {
        context_.rollback();
        return {SaveOutcome::failed, QString::fromStdString(error.what())};
    }
    savedProject_ = created ? created : project_;
    return {SaveOutcome::saved, {}};
}

bool ProjectEditorViewModel::isRecordGone() const { return tolvo::app::isRecordGone(project_.get()); }

} // namespace tolvo::app
