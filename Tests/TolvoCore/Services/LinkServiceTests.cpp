#include "TolvoCore/Services/LinkService.hpp"

#include "Platform/AtomicFile.hpp"
#include "FileTestSupport.hpp"
#include "TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sys/stat.h>

namespace tolvo {

void PrintTo(const LinkService::LinkConfig& c, std::ostream* os) {
    *os << "{" << c.projectName << ", " << c.defaultEnvironment.value_or("<none>") << "}";
}

namespace {

namespace fs = std::filesystem;
using Config = LinkService::LinkConfig;
using tolvo::testing::modeOf;

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) { return platform::readWholeFile(path).value_or("<missing>"); }

template <typename F>
LinkError::Case linkErrorOf(F&& f) {
    try {
        f();
    } catch (const LinkError& e) {
        return e.errorCase();
    }
    ADD_FAILURE() << "no LinkError thrown";
    return LinkError::Case::noStorageAccess;
}

class LinkServiceTest : public ::testing::Test {
protected:
    testing::TemporaryFolder root;
    const fs::path container = root.path() / "container";
    const fs::path work = root.path() / "w";
    LinkService links{container, root.path() / "home"};

    void SetUp() override {
        fs::create_directories(container);
        fs::create_directories(work / "api" / "src" / "deep");
        fs::create_directories(work / "apiserver");
    }
    fs::path globalFile() const { return container / "links.json"; }
};

TEST_F(LinkServiceTest, WritesAndReadsLinkFiles) {
    links.link(work / "api", "Shop");
    EXPECT_EQ(nlohmann::json::parse(readText(work / "api" / ".tolvo")), nlohmann::json({{"projectName", "Shop"}}));
    EXPECT_EQ(links.getLink(work / "api" / "src" / "deep"), (Config{"Shop", std::nullopt}));

    links.link(work / "api", "Shop", "staging"); // replaces the earlier file
    EXPECT_EQ(nlohmann::json::parse(readText(work / "api" / ".tolvo")),
              nlohmann::json({{"projectName", "Shop"}, {"defaultEnvironment", "staging"}}));
    EXPECT_EQ(links.getLink(work / "api" / "src" / "." / ".." / "src/"), (Config{"Shop", "staging"}));

    links.unlink(work / "api");
    EXPECT_FALSE(fs::exists(work / "api" / ".tolvo"));
    links.unlink(work / "api");                                            // nothing there: nothing to do
    EXPECT_THROW(links.link(work / "missing", "Shop"), std::system_error); // the folder is not created
}

TEST_F(LinkServiceTest, NearestLinkFileWinsAndAMalformedOneGivesNone) {
    links.link(work, "Outer");
    links.link(work / "api", "Inner");
    links.addGlobalLink(work / "api" / "src", "Global");
    EXPECT_EQ(links.getLink(work / "api" / "src" / "deep"), (Config{"Inner", std::nullopt}));
    EXPECT_EQ(links.getLink(work / "apiserver"), (Config{"Outer", std::nullopt}));

    for (const std::string malformed :
         {"not json", "{}", R"({"projectName": 7})", R"({"projectName": "P", "defaultEnvironment": 1})", ""}) {
        writeText(work / "api" / "src" / ".tolvo", malformed);
        EXPECT_EQ(links.getLink(work / "api" / "src" / "deep"), std::nullopt) << malformed;
    }

    writeText(work / "api" / "src" / ".tolvo", R"({"other": true, "defaultEnvironment": null, "projectName": "P"})");
    EXPECT_EQ(links.getLink(work / "api" / "src"), (Config{"P", std::nullopt}));
}

TEST_F(LinkServiceTest, OnlyARegularLinkFileCounts) {
    links.link(work, "Outer");
    writeText(root.path() / "elsewhere.json", R"({"projectName": "Elsewhere"})");

    // A ".tolvo" folder or symbolic link on the way is passed over, not taken as a broken link.
    fs::create_directory(work / "api" / ".tolvo");
    fs::create_symlink(root.path() / "elsewhere.json", work / "api" / "src" / ".tolvo");
    EXPECT_EQ(links.getLink(work / "api" / "src" / "deep"), (Config{"Outer", std::nullopt}));

    // Neither is ever written over or removed.
    EXPECT_EQ(linkErrorOf([&] { links.link(work / "api" / "src", "P"); }), LinkError::Case::linkFileNotRegular);
    EXPECT_EQ(linkErrorOf([&] { links.link(work / "api", "P"); }), LinkError::Case::linkFileNotRegular);
    links.unlink(work / "api" / "src");
    links.unlink(work / "api");
    EXPECT_TRUE(fs::is_symlink(work / "api" / "src" / ".tolvo"));
    EXPECT_TRUE(fs::is_directory(work / "api" / ".tolvo"));
    EXPECT_EQ(readText(root.path() / "elsewhere.json"), R"({"projectName": "Elsewhere"})");
}

TEST_F(LinkServiceTest, GlobalLinksMatchTheFolderAndItsDescendantsOnly) {
    links.addGlobalLink(work / "api", "Api", "production");
    links.addGlobalLink(work, "Workspace");
    links.addGlobalLink(work / "api" / "src" / "deep", "Deep");

    EXPECT_EQ(links.getGlobalLink(work / "api"), (Config{"Api", "production"}));
    EXPECT_EQ(links.getGlobalLink(work / "api" / "src"), (Config{"Api", "production"}));
    EXPECT_EQ(links.getGlobalLink(work / "api" / "src" / "deep" / "x"), (Config{"Deep", std::nullopt}));
    EXPECT_EQ(links.getGlobalLink(work / "apiserver"), (Config{"Workspace", std::nullopt}));
    EXPECT_EQ(links.getGlobalLink(root.path()), std::nullopt);
    // Without any link file up the tree, the walk ends at the global links.
    EXPECT_EQ(links.getLink(work / "api" / "src"), (Config{"Api", "production"}));

    // Keys are normalised paths: relinking through another spelling replaces the entry.
    links.addGlobalLink(work.string() + "/api/./src/../", "Renamed");
    const auto all = links.listGlobalLinks();
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.at((work / "api").string()), (Config{"Renamed", std::nullopt}));
    EXPECT_EQ(modeOf(globalFile()), 0600u);

    links.removeGlobalLink(work / "api");
    EXPECT_EQ(links.getGlobalLink(work / "api" / "src"), (Config{"Workspace", std::nullopt}));
    links.removeGlobalLink(work / "never-linked");
    EXPECT_EQ(links.listGlobalLinks().size(), 2u);
}

TEST_F(LinkServiceTest, ReadsLinksWrittenByOtherTools) {
    // Escaped slashes, a null default environment, a trailing "/" in a key, and a root link.
    writeText(globalFile(), "{\"" + std::string("\\/") + "\": {\"projectName\": \"Root\"},\n \"" + work.string() +
                                "/api/\": {\"projectName\": \"Api\", \"defaultEnvironment\": null}}");
    EXPECT_EQ(links.getGlobalLink(work / "api" / "src"), (Config{"Api", std::nullopt}));
    EXPECT_EQ(links.getGlobalLink(work / "apiserver"), (Config{"Root", std::nullopt}));

    // An empty file holds no links and may be replaced.
    writeText(globalFile(), "");
    EXPECT_TRUE(links.listGlobalLinks().empty());
    links.addGlobalLink(work, "W");
    EXPECT_EQ(links.listGlobalLinks().size(), 1u);
}

TEST_F(LinkServiceTest, AnUnreadableGlobalLinksFileIsNeverReplaced) {
    for (const std::string bad :
         {"not json", R"({"/w": {"defaultEnvironment": "dev"}})", R"(["/w"])", "{\"/w\": {\"projectName\": \"\xFF\"}}"}) {
        writeText(globalFile(), bad);
        EXPECT_EQ(linkErrorOf([&] { links.addGlobalLink(work, "P"); }), LinkError::Case::globalLinksUnreadable) << bad;
        EXPECT_EQ(linkErrorOf([&] { links.removeGlobalLink(work); }), LinkError::Case::globalLinksUnreadable) << bad;
        EXPECT_EQ(readText(globalFile()), bad);
        EXPECT_EQ(links.getGlobalLink(work), std::nullopt);
        EXPECT_TRUE(links.listGlobalLinks().empty());
    }
    fs::remove(globalFile());
    fs::create_directory(globalFile()); // cannot be read at all
    EXPECT_EQ(linkErrorOf([&] { links.addGlobalLink(work, "P"); }), LinkError::Case::globalLinksUnreadable);
    EXPECT_TRUE(fs::is_directory(globalFile()));
}

TEST_F(LinkServiceTest, KeepsGlobalLinksInTheHomeFolderWithoutAContainer) {
    const fs::path home = root.path() / "home";
    fs::create_directories(home);
    LinkService withoutContainer(std::nullopt, home);
    EXPECT_TRUE(withoutContainer.listGlobalLinks().empty());
    withoutContainer.addGlobalLink(work / "api", "Api");
    EXPECT_EQ(modeOf(home / ".tolvo"), 0700u);
    EXPECT_EQ(modeOf(home / ".tolvo" / "links.json"), 0600u);

    // That folder is not a link file: it neither stops the walk nor goes away with an unlink.
    EXPECT_EQ(withoutContainer.getLink(home / "projects"), std::nullopt);
    EXPECT_EQ(withoutContainer.getLink(work / "api" / "src"), (Config{"Api", std::nullopt}));
    withoutContainer.unlink(home);
    EXPECT_EQ(withoutContainer.listGlobalLinks().size(), 1u);
    EXPECT_EQ(linkErrorOf([&] { withoutContainer.link(home, "P"); }), LinkError::Case::linkFileNotRegular);
}

TEST(LinkServiceSharedTest, UsesTheAppGroupContainerOfTheCurrentHome) {
    testing::TemporaryHome home;
    const fs::path folder = home.path() / "project";
    fs::create_directories(folder);
    LinkService::shared().addGlobalLink(folder, "Shop", "dev");
    const fs::path file = home.path() / ".local" / "share" / "group.com.mossgatelabs.tolvo" / "links.json";
    EXPECT_EQ(nlohmann::json::parse(readText(file)),
              nlohmann::json({{folder.string(), {{"projectName", "Shop"}, {"defaultEnvironment", "dev"}}}}));
    EXPECT_EQ(LinkService::shared().getGlobalLink(folder / "src"), (Config{"Shop", "dev"}));
}

TEST(LinkServicePathTest, NormalisesPaths) {
    const fs::path cwd = fs::current_path();
    EXPECT_EQ(LinkService::normalizedPath("/w/api/"), fs::path("/w/api"));
    EXPECT_EQ(LinkService::normalizedPath("/w/./api/src/.."), fs::path("/w/api"));
    EXPECT_EQ(LinkService::normalizedPath("/"), fs::path("/"));
    EXPECT_EQ(LinkService::normalizedPath("rel/dir/"), cwd / "rel" / "dir");
    EXPECT_EQ(LinkService::normalizedPath(""), cwd);
}

TEST(LinkServiceAliasTest, ResolvesEnvironmentNames) {
    struct Case {
        std::string name;
        std::vector<std::string> environments;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"Production", {"development", "production"}, "Production"}, // the name as passed
        {"PROD", {"development", "production"}, "production"},       // the stored name
        {"prod", {"Live"}, "Live"},
        {"staging", {"test"}, "test"},
        {"staging", {"test", "Stage"}, "Stage"}, // alias order decides, not environment order
        {"qa", {"Quality"}, "Quality"},
        {"Dev", {"LOCAL"}, "LOCAL"},
        {"live", {"production"}, std::nullopt}, // aliases are found only by their key
        {"unknown", {"production"}, std::nullopt},
        {"prod", {}, std::nullopt},
        {"caf\xC3\xA9", {"CAFE\xCC\x81"}, "caf\xC3\xA9"}, // a precomposed and a decomposed "é" are one name
    };
    LinkService links(std::nullopt, "/nonexistent");
    for (const auto& c : cases) EXPECT_EQ(links.resolveEnvironmentName(c.name, c.environments), c.expected) << c.name;
    EXPECT_EQ(LinkService::environmentAliases().at("prod").front(), "Production");
}

TEST(LinkErrorTest, DescribesEachCase) {
    using C = LinkError::Case;
    EXPECT_STREQ(LinkError(C::projectNotFound, "Shop").what(), "Project 'Shop' not found");
    EXPECT_STREQ(LinkError(C::environmentNotFound, "qa").what(), "Environment 'qa' not found");
    EXPECT_STREQ(LinkError(C::noStorageAccess).what(), "Cannot access storage for links");
    EXPECT_STREQ(LinkError(C::notLinked).what(),
                 "Current directory is not linked to a project. Use 'tolvo link <project>' first.");
    EXPECT_EQ(LinkError(C::notLinked).recoverySuggestion(), std::nullopt);
    const LinkError unreadable(C::globalLinksUnreadable, "/h/links.json");
    EXPECT_EQ(unreadable.errorDescription(), "Cannot read the global links file '/h/links.json'; it was left unchanged");
    EXPECT_TRUE(unreadable.recoverySuggestion().has_value());
}

} // namespace
} // namespace tolvo
