// Secret values are read on a worker, never on the GUI thread, with the application's own thread
// pool; and the application's share folder is wiped when the application goes.
#include <mutex>
#include <set>

#include <QThread>

#include "TestDoubles/ShellEnvironment.hpp"
#include "ExportTestSupport.hpp"
#include "Tolvo/Screens/Export/ExportViewModel.hpp"
#include "Tolvo/Screens/Export/ProjectExportViewModel.hpp"

namespace tolvo::app {
namespace {

namespace fs = std::filesystem;
using exporttest::ExportEnvironment;

// A memory keyring that notes the thread of every lookup.
class ThreadNotingKeyring final : public platform::Keyring {
public:
    platform::KeyringStatus store(std::string_view service, std::string_view account, std::string_view label,
                                  std::string_view secret) override {
        return inner.store(service, account, label, secret);
    }
    platform::KeyringLookup lookup(std::string_view service, std::string_view account) override {
        {
            std::lock_guard lock(mutex);
            lookupThreads.insert(QThread::currentThread());
        }
        return inner.lookup(service, account);
    }
    platform::KeyringStatus remove(std::string_view service, std::string_view account) override {
        return inner.remove(service, account);
    }
    platform::KeyringStatus contains(std::string_view service, std::string_view account) override {
        return inner.contains(service, account);
    }
    platform::KeyringAccounts accounts(std::string_view service) override { return inner.accounts(service); }

    platform::MemoryKeyring inner;
    std::mutex mutex;
    std::set<QThread*> lookupThreads;
};

TEST(ExportThreadTest, SecretsAreReadOnWorkersAndAnUnreadableOneShowsTheErrorMarker) {
    ExportEnvironment environment;
    ThreadNotingKeyring keyring;
    KeychainService keychain(keyring, environment.secureStorage);
    ThreadPoolBackgroundWork background;
    auto project = environment.makeProject("web", {"production"});
    auto production = environment.environment(project, "production");
    auto token = environment.addVariable(project, {production}, "TOKEN", "t0k3n", true, false);
    keychain.save("t0k3n", token->id());
    environment.addVariable(project, {production}, "LOST", "gone", true, false);

    ExportViewModel::Services services;
    services.context = &environment.context();
    services.keychain = &keychain;
    services.background = &background;
    services.clipboard = &environment.clipboardService;
    ExportViewModel model(project, production, std::move(services));
    model.setIncludeSecrets(true);
    ASSERT_TRUE(app::testing::waitUntil([&] { return model.canUseContent(); }));
    EXPECT_NE(model.exportedContent().find("TOKEN=t0k3n"), std::string::npos) << model.exportedContent();
    EXPECT_NE(model.exportedContent().find("LOST=[KEYCHAIN_ERROR]"), std::string::npos) << model.exportedContent();

    ProjectExportViewModel::Services projectServices;
    projectServices.context = &environment.context();
    projectServices.keychain = &keychain;
    projectServices.background = &background;
    ProjectExportViewModel projectModel(project, std::move(projectServices));
    projectModel.setFormat(ExportFormat::json);
    projectModel.setIncludeSecrets(true);
    ASSERT_TRUE(projectModel.exportAndShare());
    ASSERT_TRUE(app::testing::waitUntil([&] { return !projectModel.isGenerating(); }));
    EXPECT_NE(projectModel.exportedContent().find("\"LOST\" : \"[ERROR]\""), std::string::npos) << projectModel.exportedContent();
    EXPECT_NE(projectModel.exportedContent().find("\"TOKEN\" : \"t0k3n\""), std::string::npos) << projectModel.exportedContent();

    std::lock_guard lock(keyring.mutex);
    EXPECT_FALSE(keyring.lookupThreads.empty());
    EXPECT_EQ(keyring.lookupThreads.count(QThread::currentThread()), 0u) << "the keyring was asked on the GUI thread";
}

TEST(ExportThreadTest, TheApplicationWipesItsSharedFilesWhenItGoes) {
    app::testing::ShellEnvironment shell;
    shell.start();
    ShareFileFolder* folder = shell.app->services().shareFolder;
    ASSERT_NE(folder, nullptr);
    const auto file = folder->write("production.env", "TOKEN=t0k3n\n");
    ASSERT_TRUE(file);
    EXPECT_TRUE(fs::exists(*file));
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(file->parent_path().parent_path().parent_path(), fs::path(runtime)) << "in the runtime folder";
    shell.app.reset();
    EXPECT_FALSE(fs::exists(*file));
}

} // namespace
} // namespace tolvo::app
