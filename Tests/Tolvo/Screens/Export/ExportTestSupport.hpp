#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include "FileTestSupport.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/MemoryKeyring.hpp"
#include "TemporaryFolder.hpp"
#include "TestDoubles/FakeClipboard.hpp"
#include "TestDoubles/FakeSingleShotTimer.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/Clipboard.hpp"
#include "Tolvo/Services/ClipboardService.hpp"
#include "Tolvo/Screens/Export/ShareFileFolder.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/AppServices.hpp"
#include "Tolvo/UI/FileDialogPresenter.hpp"

namespace tolvo::app::exporttest {

using testing::FakeClipboard;
using testing::FakeSingleShotTimer;
using testing::FakeTimerFactory;

// A widget by object name below `root` (the root itself included); fails the test when none.
template <class Widget = QWidget>
Widget* findWidget(QObject* root, const QString& name) {
    if (root->objectName() == name)
        if (auto* self = qobject_cast<Widget*>(root)) return self;
    auto* found = root->findChild<Widget*>(name);
    EXPECT_NE(found, nullptr) << "no widget named " << name.toStdString();
    return found;
}

// Background jobs that run only when the test says so, in any order it likes, so that a slow
// earlier job can be made to finish after a later one. A job whose context is gone runs its work but
// not its continuation, as with the application's thread pool.
class ControlledBackgroundWork final : public BackgroundWork {
public:
    void start(QObject* context, std::function<void()> work, std::function<void()> done) override {
        jobs_.push_back({QPointer<QObject>(context), std::move(work), std::move(done)});
    }
    int pending() const { return static_cast<int>(jobs_.size()); }
    void run(int index) {
        Job job = std::move(jobs_.at(static_cast<std::size_t>(index)));
        jobs_.erase(jobs_.begin() + index);
        if (job.work) job.work();
        if (job.context && job.done) job.done();
    }
    void runLast() { run(pending() - 1); }
    void runAll() {
        while (pending() > 0) run(0);
    }

private:
    struct Job {
        QPointer<QObject> context;
        std::function<void()> work;
        std::function<void()> done;
    };
    std::vector<Job> jobs_;
};

using tolvo::testing::modeOf;

inline std::string contentsOf(const std::filesystem::path& path) {
    return platform::readWholeFile(path).value_or("<unreadable>");
}

// The services of the export screens over an in-memory store, a keychain over a memory keyring and
// a secrets file of their own, a fake clipboard with a hand-fired clear, jobs that run only when the
// test says so, scripted dialogs and a share folder in a private temporary folder.
struct ExportEnvironment {
    tolvo::testing::TemporaryFolder folder;
    platform::MemoryKeyring keyring;
    SecureStorage secureStorage{makeFolder(folder.path() / "container")};
    KeychainService keychain{keyring, secureStorage};
    ModelContainer container{ModelConfiguration::inMemory()};
    ControlledBackgroundWork background;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    FakeSingleShotTimer* clipboardTimer = new FakeSingleShotTimer;
    ClipboardService clipboardService{clipboard, std::unique_ptr<SingleShotTimer>(clipboardTimer), clipboardTimer->clock()};
    FileDialogPresenter fileDialogs;
    AlertPresenter alerts;
    // The share folder's wipe timers, fired by hand.
    FakeTimerFactory shareWipeTimers;
    ShareFileFolder shareFolder{makeFolder(folder.path() / "runtime"), shareWipeTimers.maker()};

    static std::filesystem::path makeFolder(const std::filesystem::path& path) {
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    ModelContext& context() const { return container.mainContext(); }

    AppServices services() {
        AppServices services;
        services.alerts = &alerts;
        services.fileDialogs = &fileDialogs;
        services.modelContext = &context();
        services.keychain = &keychain;
        services.clipboard = &clipboardService;
        services.background = &background;
        services.shareFolder = &shareFolder;
        return services;
    }

    // A project with the environments named, in this order, inserted and saved.
    std::shared_ptr<Project> makeProject(const std::string& name, std::initializer_list<std::string> environments) {
        auto project = Project::create(name, "#8E8E93", "server.rack");
        context().insert(project);
        std::int64_t order = 0;
        for (const std::string& environment : environments) {
            auto group = EnvironmentGroup::create(environment, "folder.fill", order++, false);
            group->setProject(project);
        }
        context().save();
        return project;
    }

    std::shared_ptr<EnvironmentGroup> environment(const std::shared_ptr<Project>& project, const std::string& name) const {
        for (const auto& group : project->groups())
            if (group->name() == name) return group;
        ADD_FAILURE() << "no environment " << name;
        return nullptr;
    }

    // A variable of the project for the given environments; a secret's value goes to the keychain
    // (unless `storeSecret` is false, which leaves it unreadable).
    std::shared_ptr<Variable> addVariable(const std::shared_ptr<Project>& project,
                                          std::initializer_list<std::shared_ptr<EnvironmentGroup>> environments,
                                          const std::string& key, const std::string& value, bool isSecret = false,
                                          bool storeSecret = true) {
        std::set<Uuid> ids;
        for (const auto& environment : environments) ids.insert(environment->id());
        const auto order = static_cast<std::int64_t>(project->variables().size());
        auto variable = Variable::create(key, value, isSecret, std::nullopt, order, ids, project->id());
        variable->setProject(project);
        context().save();
        if (isSecret && storeSecret) keychain.save(value, variable->id());
        return variable;
    }
};

} // namespace tolvo::app::exporttest
