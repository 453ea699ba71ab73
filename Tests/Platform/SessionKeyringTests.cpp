#include <cstdio>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Platform/KeyringModule.hpp"
#include "Platform/SessionKeyring.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "MappedFiles.hpp"
#include "TemporaryFolder.hpp"
#include "UnloadableModules.hpp"

namespace fs = std::filesystem;
using tolvo::testing::isMapped;
using namespace tolvo::platform;

// The test program runs without a session bus (see TestMain), as tolvo-mcp may on a headless machine.
TEST(SessionKeyringWithoutBus, AnswersUnavailableWithoutLoadingLibsecretOrGLibAndSavesGoToTheFile) {
    // The library is in place: only the missing bus keeps it out.
    const fs::path module = secretServiceModulePath();
    ASSERT_TRUE(fs::is_regular_file(module)) << module;

    SessionKeyring keyring;
    EXPECT_EQ(keyring.store("service", "account", "label", "secret"), KeyringStatus::unavailable);
    const KeyringLookup found = keyring.lookup("service", "account");
    EXPECT_EQ(found.status, KeyringStatus::unavailable);
    EXPECT_EQ(found.secret, "");
    EXPECT_EQ(keyring.remove("service", "account"), KeyringStatus::unavailable);
    EXPECT_EQ(keyring.contains("service", "account"), KeyringStatus::unavailable);
    EXPECT_EQ(keyring.accounts("service").status, KeyringStatus::unavailable);

    tolvo::testing::TemporaryFolder container;
    tolvo::SecureStorage storage(container.path());
    tolvo::KeychainService keychain(keyring, storage);
    const tolvo::Uuid id = tolvo::Uuid::random();
    keychain.save("value", id);
    EXPECT_EQ(keychain.retrieve(id), "value");

    for (const std::string& library : {module.filename().string(), std::string("libsecret-1"), std::string("libglib-2.0"),
                                       std::string("libgio-2.0"), std::string("libgobject-2.0"), std::string("libgcrypt")}) {
        EXPECT_FALSE(isMapped(library)) << library;
    }
}

TEST(KeyringModule, TheSecretServiceLibraryIsFoundBesideTheBinaryWhateverTheWorkingFolder) {
    const fs::path fromBuildFolder = secretServiceModulePath();
    tolvo::testing::TemporaryFolder elsewhere;
    const fs::path previous = fs::current_path();
    fs::current_path(elsewhere.path());
    const fs::path fromElsewhere = secretServiceModulePath();
    fs::current_path(previous);
    EXPECT_TRUE(fromBuildFolder.is_absolute()) << fromBuildFolder;
    EXPECT_EQ(fromElsewhere, fromBuildFolder);
    EXPECT_TRUE(fs::is_regular_file(fromBuildFolder)) << fromBuildFolder;
}

TEST(KeyringModule, ALibraryThatIsMissingDoesNotLoadOrHasNoEntryPointGivesNoKeyring) {
    const tolvo::testing::UnloadableModules unloadable;

    const fs::path module = secretServiceModulePath();
    struct Case {
        const char* name;
        fs::path path;
        fs::path workingFolder;
    };
    const Case cases[] = {
        {"missing", unloadable.missing, {}},
        {"not a library", unloadable.notALibrary, {}},
        {"no entry point", unloadable.cLibrary, {}},
        // The real library, named relative to where it is: refused rather than looked up.
        {"relative path", module.filename(), module.parent_path()},
        {"relative path with a folder", fs::path(".") / module.filename(), module.parent_path()},
    };
    const fs::path previous = fs::current_path();
    for (const Case& c : cases) {
        if (!c.workingFolder.empty()) fs::current_path(c.workingFolder);
        ::testing::internal::CaptureStderr();
        const std::unique_ptr<Keyring> keyring = loadKeyringModule(c.path);
        const std::string reported = ::testing::internal::GetCapturedStderr();
        fs::current_path(previous);
        EXPECT_EQ(keyring, nullptr) << c.name;
        EXPECT_NE(reported.find("not loaded"), std::string::npos) << c.name << ": " << reported;
    }
    EXPECT_FALSE(isMapped(module.filename().string()));
    EXPECT_FALSE(isMapped("libsecret-1"));
}
