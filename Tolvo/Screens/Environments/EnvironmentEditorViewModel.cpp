#include "Tolvo/Screens/Environments/EnvironmentEditorViewModel.hpp"

#include <exception>
#include <optional>

#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Services/SecretRemoval.hpp"
#include "Tolvo/Screens/Environments/EnvironmentDeletion.hpp"
#include "Tolvo/Screens/Environments/EnvironmentText.hpp"
#include "Tolvo/Services/RecordGone.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"

namespace tolvo::app {

namespace {

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

namespace {

// The name to store, kept in UTF-8: decoding it into a QString would drop a leading byte-order mark,
// which the name rule must see to refuse.
std::string storedNameText(const QString& typed) { return text::lowercased(text::trimmingBlanks(typed.toStdString())); }

} // namespace

QString EnvironmentEditorViewModel::storedName(const QString& typed) { return QString::fromStdString(storedNameText(typed)); }

EnvironmentEditorViewModel::EnvironmentEditorViewModel(ModelContext& context, KeychainService* keychain,
                                                       BackgroundWork* background, std::shared_ptr<Project> project,
                                                       std::shared_ptr<EnvironmentGroup> environment, QObject* parent)
    : QObject(parent), context_(context), storeLock_(new StoreWriteLock(context, background, this)), keychain_(keychain),
      background_(background), project_(std::move(project)), environment_(std::move(environment)),
      mode_(!environment_               ? Mode::newEnvironment
            : environment_->isDefault() ? Mode::view
                                        : Mode::edit),
      selectedIcon_(fromView(EnvironmentGroup::defaultIcon)) {
    setObjectName(QStringLiteral("environmentEditorViewModel"));
    load();
}

QString EnvironmentEditorViewModel::title() const {
    switch (mode_) {
    case Mode::newEnvironment: return environmentText::newTitle;
    case Mode::edit: return environmentText::editTitle;
    case Mode::view: return environmentText::viewTitle;
    }
    return {};
}

QString EnvironmentEditorViewModel::cancelTitle() const {
    return mode_ == Mode::view ? environmentText::close : environmentText::cancel;
}

QString EnvironmentEditorViewModel::confirmTitle() const {
    switch (mode_) {
    case Mode::newEnvironment: return environmentText::add;
    case Mode::edit: return environmentText::save;
    case Mode::view: break;
    }
    return {};
}

void EnvironmentEditorViewModel::setName(const QString& name) {
    if (name == name_) return;
    const bool couldSave = canSave();
    const QStringList suggestedBefore = suggestedIcons();
    name_ = name;
    emit nameChanged(name_);
    const QStringList suggested = suggestedIcons();
    if (suggested != suggestedBefore) emit suggestedIconsChanged(suggested);
    if (canSave() != couldSave) emit canSaveChanged(canSave());
}

void EnvironmentEditorViewModel::setSelectedIcon(const QString& icon) {
    if (mode_ == Mode::view || icon == selectedIcon_) return;
    selectedIcon_ = icon;
    emit selectedIconChanged(selectedIcon_);
}

QStringList EnvironmentEditorViewModel::suggestedIcons() const {
    QStringList icons;
    for (const std::string& icon : EnvironmentGroup::suggestIcons(name_.toStdString())) icons << QString::fromStdString(icon);
    return icons;
}

bool EnvironmentEditorViewModel::canSave() const {
    return mode_ != Mode::view && !text::trimmingBlanks(name_.toStdString()).empty();
}

QString EnvironmentEditorViewModel::deleteConfirmationTitle() const {
    return environmentText::deleteConfirmationTitle(environment_ ? QString::fromStdString(environment_->name()) : QString());
}

void EnvironmentEditorViewModel::load() {
    if (!environment_ || tolvo::app::isRecordGone(environment_.get())) return;
    setName(QString::fromStdString(environment_->name()));
    // The stored icon shows in every mode, the view mode's fixed one included.
    selectedIcon_ = QString::fromStdString(environment_->icon());
    emit selectedIconChanged(selectedIcon_);
}

void EnvironmentEditorViewModel::withLock(std::function<Result()> write, Done done) {
    const bool asked = storeLock_->whenHeld([write = std::move(write), done](StoreWriteLock::Held lock) {
        const Result result = lock ? write() : Result{Outcome::failed, lock.error()};
        if (done) done(result);
    });
    if (!asked && done) done({Outcome::refused, {}});
}

void EnvironmentEditorViewModel::save(Done done) {
    if (!canSave() || isRecordGone()) {
        if (done) done({Outcome::refused, {}});
        return;
    }
    const std::string stored = storedNameText(name_);
    // A name made or renamed here must not split a line it is written on nor read as another; a
    // stored name that is only kept is not judged again.
    if (mode_ == Mode::newEnvironment || environment_->name() != stored) {
        if (const auto refused = nameError(NameKind::environment, stored)) {
            if (done) done({Outcome::failed, QString::fromStdString(refused->what())});
            return;
        }
    }
    // The store's write lock before the count: what tolvo-mcp added a moment ago is counted, and
    // nobody adds another environment between the count and the save.
    withLock([this] { return saveHoldingLock(); }, std::move(done));
}

EnvironmentEditorViewModel::Result EnvironmentEditorViewModel::saveHoldingLock() {
    // Another program may have deleted the project or the environment meanwhile, and the name may
    // have been cleared while the save waited.
    if (!canSave() || isRecordGone()) return {Outcome::refused, {}};
    const std::string stored = storedNameText(name_);

    std::shared_ptr<EnvironmentGroup> created;
    try {
        if (mode_ == Mode::edit) {
            environment_->setName(stored);
            environment_->setIcon(selectedIcon_.toStdString());
        } else {
            // Kept as the product numbers it: after a deletion the count may equal an existing order.
            const auto order = static_cast<std::int64_t>(project_->groups().size());
            created = EnvironmentGroup::create(stored, selectedIcon_.toStdString(), order, false);
            created->setProject(project_);
            context_.insert(created);
        }
        context_.save();
    } catch (const std::exception& error) {
        context_.rollback();
        return {Outcome::failed, QString::fromStdString(error.what())};
    }
    if (created) added_ = created;
    return {Outcome::done, {}};
}

void EnvironmentEditorViewModel::deleteEnvironment(Done done) {
    if (mode_ != Mode::edit || isRecordGone()) {
        if (done) done({Outcome::refused, {}});
        return;
    }
    withLock([this] { return deleteHoldingLock(); }, std::move(done));
}

EnvironmentEditorViewModel::Result EnvironmentEditorViewModel::deleteHoldingLock() {
    if (isRecordGone()) return {Outcome::refused, {}};
    EnvironmentDeletionResult deletion = app::deleteEnvironment(context_, project_, environment_);
    if (!deletion.deleted) return {deletion.error.isEmpty() ? Outcome::refused : Outcome::failed, deletion.error};
    removeSecretsInBackground(background_, keychain_, this, std::move(deletion.deletedSecrets),
                              [this](int count) { emit secretsRemoved(count); });
    return {Outcome::done, {}};
}

bool EnvironmentEditorViewModel::isRecordGone() const {
    return tolvo::app::isRecordGone(project_.get()) || tolvo::app::isRecordGone(environment_.get());
}

} // namespace tolvo::app
