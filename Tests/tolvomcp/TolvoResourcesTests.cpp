/*
 * Tests listTolvoResources and readTolvoResource on a FakeResourceSource: the order of the
 * listing, and the plain-text bodies for the three URI forms (all projects, a project's
 * environments, an environment's variables). It checks that extra path parts are dropped from the
 * answered URI, that environment names match in any letter case while project names do not, and
 * which malformed URIs or missing records raise invalid params. Failures of the source itself must
 * come through as std::runtime_error.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeResourceSource.hpp"
#include "MCP/MCPError.hpp"
#include "tolvomcp/Resources/TolvoResources.hpp"

namespace tolvo::server {
namespace {

using testing::FakeResourceSource;

class TolvoResourcesTest : public ::testing::Test {
protected:
    TolvoResourcesTest() {
        // The trailing number is the variable count the projects text reports, set apart from the
        // listed variables: My App reports 2 although its environments hold 3. The secret API_KEY
        // holds "[SECURED]" to show the text never echoes a secret's stored value, and the space
        // in API_URL shows values go out unescaped.
        store.projects = {
            {"My App",
             {
                 {"development", {{"API_URL", "http://localhost:3000/a b", false}, {"API_KEY", "[SECURED]", true}}},
                 {"preview", {{"API_URL", "https://preview.example.com", false}}},
                 {"production", {}},
             },
             2},
            {"web", {{"Staging", {{"TOKEN", "ignored", true}}}}, 1},
        };
    }

    // Only the text is compared; the answered URI is checked where it matters.
    std::string read(std::string_view uri) { return readTolvoResource(store, uri).text; }

    // The invalid-params detail a read fails with.
    std::string failure(std::string_view uri) {
        // Returns the detail of the invalid-params MCPError that the read throws; any other
        // exception escapes and fails the test, and a read that succeeds is reported as a failure
        // and gives "".
        try {
            readTolvoResource(store, uri);
        } catch (const mcp::MCPError& error) {
            EXPECT_EQ(error.code(), mcp::MCPErrorCode::invalidParams);
            return error.detail().value_or("");
        }
        ADD_FAILURE() << "reading " << uri << " did not fail";
        return {};
    }

    FakeResourceSource store;
};

TEST_F(TolvoResourcesTest, ListAnnouncesEveryProjectAndEnvironmentInStoreOrder) {
    std::vector<std::string> lines;
    for (const Resource& resource : listTolvoResources(store)) {
        EXPECT_EQ(resource.mimeType, "text/plain");
        lines.push_back(resource.uri + " | " + resource.name + " | " + resource.description);
    }
    // Projects and environments keep store order, and each project's environments entry comes
    // before its environments' variables entries; names go into URIs as they are, spaces included.
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "tolvo://projects | All Projects | List of all Tolvo projects",
            "tolvo://project/My App/environments | My App - Environments | Environments in My App",
            "tolvo://project/My App/development/variables | My App/development - Variables | Variables in My App/development",
            "tolvo://project/My App/preview/variables | My App/preview - Variables | Variables in My App/preview",
            "tolvo://project/My App/production/variables | My App/production - Variables | Variables in My App/production",
            "tolvo://project/web/environments | web - Environments | Environments in web",
            "tolvo://project/web/Staging/variables | web/Staging - Variables | Variables in web/Staging",
        }));

    FakeResourceSource empty;
    // With no projects, the all-projects entry is still listed.
    const auto onlyProjects = listTolvoResources(empty);
    ASSERT_EQ(onlyProjects.size(), 1u);
    EXPECT_EQ(onlyProjects[0].toJson(), (nlohmann::json{{"uri", "tolvo://projects"},
                                                        {"name", "All Projects"},
                                                        {"description", "List of all Tolvo projects"},
                                                        {"mimeType", "text/plain"}}));
}

TEST_F(TolvoResourcesTest, ProjectsText) {
    EXPECT_EQ(read("tolvo://projects"),
              "# Tolvo Projects\n\n- My App (3 environments, 2 variables)\n- web (1 environments, 1 variables)");
    // Further parts are ignored.
    EXPECT_EQ(read("tolvo://projects/"), read("tolvo://projects"));
    EXPECT_EQ(read("tolvo://projects/x/y"), read("tolvo://projects"));
    EXPECT_EQ(readTolvoResource(store, "tolvo://projects/x").uri, "tolvo://projects");

    FakeResourceSource empty;
    // With no projects, the text is the heading and one line break, with no blank line and no
    // list.
    EXPECT_EQ(readTolvoResource(empty, "tolvo://projects").text, "# Tolvo Projects\n");
}

TEST_F(TolvoResourcesTest, EnvironmentsText) {
    const ResourceContents contents = readTolvoResource(store, "tolvo://project/My App/environments");
    EXPECT_EQ(contents.uri, "tolvo://project/My App/environments");
    EXPECT_EQ(contents.text,
              "# Environments in My App\n\n- development (2 variables)\n- preview (1 variables)\n- production (0 variables)");
    // The environments form is tried first.
    EXPECT_EQ(read("tolvo://project/My App/environments/variables"), contents.text);
    EXPECT_EQ(readTolvoResource(store, "tolvo://project/My App/environments/x").uri, "tolvo://project/My App/environments");

    store.projects.push_back({"bare", {}, 0});
    // A project without environments also gives only its heading.
    EXPECT_EQ(read("tolvo://project/bare/environments"), "# Environments in bare\n");
}

TEST_F(TolvoResourcesTest, VariablesTextMasksSecretsAndEchoesTheUriNames) {
    EXPECT_EQ(read("tolvo://project/My App/development/variables"),
              "# Variables in My App/development\n\n- API_URL=http://localhost:3000/a b\n- API_KEY=[SECRET] [secret]");
    // A secret is masked whatever value the record holds.
    EXPECT_EQ(read("tolvo://project/web/staging/variables"), "# Variables in web/staging\n\n- TOKEN=[SECRET] [secret]");
    const ResourceContents shouted = readTolvoResource(store, "tolvo://project/My App/PREVIEW/variables/more");
    EXPECT_EQ(shouted.uri, "tolvo://project/My App/PREVIEW/variables");
    EXPECT_EQ(shouted.text, "# Variables in My App/PREVIEW\n\n- API_URL=https://preview.example.com");
    EXPECT_EQ(shouted.toJson(), (nlohmann::json{{"uri", "tolvo://project/My App/PREVIEW/variables"}, {"text", shouted.text}}));
    // An environment without variables gives only its heading.
    EXPECT_EQ(read("tolvo://project/My App/production/variables"), "# Variables in My App/production\n");
}

TEST_F(TolvoResourcesTest, BadUrisAndMissingRecordsAreInvalidParams) {
    struct Case {
        const char* uri;
        const char* detail;
    };
    // The scheme and "projects" or "project" must match exactly or the URI is unknown; the right
    // prefix with the wrong number or kind of parts is invalid. Project names are compared
    // exactly, with no percent-decoding, and empty names reach the lookup and fail as not found.
    const Case cases[] = {
        {"http://projects", "Unknown resource URI: http://projects"},
        {"TOLVO://projects", "Unknown resource URI: TOLVO://projects"},
        {"tolvo:/projects", "Unknown resource URI: tolvo:/projects"},
        {"tolvo://", "Unknown resource URI: tolvo://"},
        {"tolvo://Projects", "Unknown resource URI: tolvo://Projects"},
        {"tolvo://projectz/My App/environments", "Unknown resource URI: tolvo://projectz/My App/environments"},
        {"tolvo://project", "Invalid resource URI: tolvo://project"},
        {"tolvo://project/My App", "Invalid resource URI: tolvo://project/My App"},
        {"tolvo://project/My App/development", "Invalid resource URI: tolvo://project/My App/development"},
        {"tolvo://project/My App/development/vars", "Invalid resource URI: tolvo://project/My App/development/vars"},
        {"tolvo://project/my app/environments", "Project 'my app' not found"},
        {"tolvo://project/My%20App/environments", "Project 'My%20App' not found"},
        {"tolvo://project//environments", "Project '' not found"},
        {"tolvo://project/Other/development/variables", "Project 'Other' not found"},
        {"tolvo://project/My App/staging/variables", "Environment 'staging' not found in 'My App'"},
        {"tolvo://project/My App//variables", "Environment '' not found in 'My App'"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.uri), c.detail) << c.uri;
}

TEST_F(TolvoResourcesTest, StoreFailuresPassThrough) {
    store.failure = "The store could not be read.";
    // The exception thrown by the source escapes both functions as std::runtime_error.
    EXPECT_THROW(listTolvoResources(store), std::runtime_error);
    EXPECT_THROW(readTolvoResource(store, "tolvo://projects"), std::runtime_error);
}

} // namespace
} // namespace tolvo::server
