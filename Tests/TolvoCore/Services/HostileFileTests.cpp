// Files of ours replaced by something that is not a regular file: each is refused at once with a
// clear error, and the program goes on answering. Every call runs in a child process, so a call that
// blocks fails the test instead of hanging it.
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ChildProcess.hpp"
#include "TemporaryFolder.hpp"
#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Services/LinkService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"

namespace fs = std::filesystem;
using namespace tolvo;
using tolvo::testing::runInChild;

namespace {

enum class Planted { namedPipe, folder, symbolicLink };

const char* nameOf(Planted planted) {
    switch (planted) {
    case Planted::namedPipe: return "named pipe";
    case Planted::folder: return "folder";
    case Planted::symbolicLink: return "symbolic link";
    }
    return "";
}

// Puts `planted` where `path` should be. The symbolic link points at a regular file, so following it
// would even work: it is refused because these files are ours and are never reached through a link.
void plant(const fs::path& path, Planted planted) {
    fs::create_directories(path.parent_path());
    switch (planted) {
    case Planted::namedPipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case Planted::folder: fs::create_directory(path); break;
    case Planted::symbolicLink: {
        const fs::path elsewhere = path.parent_path() / "elsewhere";
        std::ofstream(elsewhere) << std::string(32, 'k');
        fs::create_symlink(elsewhere, path);
        break;
    }
    }
}

struct FileCase {
    const char* file; // relative to the container
    // Must fail with an error whose text contains `expected`.
    std::function<void(const fs::path& container)> failing;
    const char* expected;
    // Must then still work in the same process.
    std::function<void(const fs::path& container)> stillAnswering;
};

const Uuid someId = Uuid::random();

void saveSecret(const fs::path& container) { SecureStorage(container).save("value", someId); }

const FileCase fileCases[] = {
    {"secrets.encrypted", [](const fs::path& c) { SecureStorage(c).retrieve(someId); }, "not a regular file",
     [](const fs::path& c) {
         fs::create_directory(c / "other");
         SecureStorage(c / "other").save("v", someId);
     }},
    {"secrets.encrypted", saveSecret, "not a regular file", [](const fs::path& c) { SecureStorage(c).exists(someId); }},
    {"encryption.key", saveSecret, "not a regular file", [](const fs::path& c) { SecureStorage(c).allSecretIds(); }},
    {"secrets.lock", saveSecret, "not a regular file", [](const fs::path& c) { SecureStorage(c).allSecretIds(); }},
    {"links.json", [](const fs::path& c) { LinkService(c, c).addGlobalLink(c / "project", "Web"); },
     "Cannot read the global links file", [](const fs::path& c) { LinkService(c, c).listGlobalLinks(); }},
    {"links.lock", [](const fs::path& c) { LinkService(c, c).addGlobalLink(c / "project", "Web"); }, "not a regular file",
     [](const fs::path& c) { LinkService(c, c).getLink(c / "project"); }},
    {"store/default.store", [](const fs::path& c) { ModelContainer(ModelConfiguration::file(c / "store/default.store")); },
     "not a regular file", [](const fs::path& c) { ModelContainer(ModelConfiguration::file(c / "other/default.store")); }},
    {"store/default.store-wal", [](const fs::path& c) { ModelContainer(ModelConfiguration::file(c / "store/default.store")); },
     "not a regular file", [](const fs::path&) { ModelContainer(ModelConfiguration::inMemory()); }},
    {"store/default.store-shm", [](const fs::path& c) { ModelContainer(ModelConfiguration::file(c / "store/default.store")); },
     "not a regular file", [](const fs::path& c) { ModelContainer(ModelConfiguration::file(c / "other/default.store")); }},
};

} // namespace

TEST(HostileFiles, EachFileOfOursThatIsNotARegularFileIsRefusedWithinASecondAndTheProgramGoesOn) {
    for (const FileCase& c : fileCases) {
        for (const Planted planted : {Planted::namedPipe, Planted::folder, Planted::symbolicLink}) {
            SCOPED_TRACE(std::string(c.file) + " replaced by a " + nameOf(planted));
            tolvo::testing::TemporaryFolder folder;
            const fs::path container = folder.path() / "container";
            plant(container / c.file, planted);

            const auto started = std::chrono::steady_clock::now();
            const auto result = runInChild(
                [&] {
                    try {
                        c.failing(container);
                        std::cerr << "no error\n";
                        return 1;
                    } catch (const std::exception& error) {
                        if (std::string(error.what()).find(c.expected) == std::string::npos) {
                            std::cerr << "unclear error: " << error.what() << "\n";
                            return 2;
                        }
                    }
                    c.stillAnswering(container);
                    return 0;
                },
                std::chrono::seconds(5));
            EXPECT_EQ(result, 0) << "no answer within 5 s means the call blocked";
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        }
    }
}
