// The whole-project export, byte for byte. Values are plain words and integers wherever the
// environment exporter's quoting rules might still be refined; the line-break case shows the
// exporter's current escapes and follows them if they change.
#include <gtest/gtest.h>

#include "ExportTestSupport.hpp"
#include "Tolvo/Screens/Export/ProjectExportGenerator.hpp"

namespace tolvo::app {
namespace {

using Entry = EnvExporter::Entry;
using exporttest::ExportEnvironment;

Entry plain(std::string key, std::string value, std::int64_t order) {
    return {Uuid::random(), std::move(key), std::move(value), false, order};
}
Entry secret(std::string key, std::int64_t order, const Uuid& id = Uuid::random()) {
    return {id, std::move(key), "[SECURED]", true, order};
}

class ProjectExportGeneratorTest : public ::testing::Test {
protected:
    ProjectExport generate(const ProjectExportInput& input, ExportFormat format, bool includeSecrets) {
        return generateProjectExport(input, format, includeSecrets, environment.keychain, "DATE");
    }

    // development: two plain values and a secret after them; preview: nothing; staging: only a
    // secret; production: a secret before its plain values (so it goes with the exporter's header
    // when withheld).
    ProjectExportInput fixture() {
        const Uuid devToken = Uuid::random(), signingKey = Uuid::random(), prodToken = Uuid::random();
        environment.keychain.save("dev-s3cret", devToken);
        environment.keychain.save("sign-s3cret", signingKey);
        environment.keychain.save("prod-s3cret", prodToken);
        ProjectExportInput input;
        input.projectName = "web";
        input.environments = {
            {"development", {plain("LOG_LEVEL", "verbose", 0), plain("PORT", "8080", 1), secret("TOKEN", 2, devToken)}},
            {"preview", {}},
            {"staging", {secret("SIGNING_KEY", 0, signingKey)}},
            {"production", {secret("TOKEN", 0, prodToken), plain("PORT", "443", 2), plain("LOG_LEVEL", "quiet", 1)}},
        };
        return input;
    }

    ExportEnvironment environment;
};

TEST_F(ProjectExportGeneratorTest, EachFormatByteForByteWithSecretsWithheldAndIncluded) {
    const std::string xcWarning = "// WARNING: Secret values in xcconfig files are compiled into your app bundle\n"
                                  "// Consider using a .env file for runtime secrets instead";
    struct Case {
        ExportFormat format;
        bool includeSecrets;
        std::string expected;
    };
    const Case cases[] = {
        {ExportFormat::dotenv, false,
         "# web\n# Exported from Tolvo\n# DATE\n\n"
         "# --- development ---\nLOG_LEVEL=verbose\nPORT=8080\n# TOKEN=[REDACTED]\n\n"
         "# --- production ---\nLOG_LEVEL=quiet\nPORT=443\n"},
        {ExportFormat::dotenv, true,
         "# web\n# Exported from Tolvo\n# DATE\n\n"
         "# --- development ---\nLOG_LEVEL=verbose\nPORT=8080\nTOKEN=dev-s3cret\n\n"
         "# --- staging ---\nSIGNING_KEY=sign-s3cret\n\n"
         "# --- production ---\nTOKEN=prod-s3cret\nLOG_LEVEL=quiet\nPORT=443\n"},
        {ExportFormat::yaml, false,
         "# web\n# Exported from Tolvo\n# DATE\n\n"
         "# --- development ---\nLOG_LEVEL: verbose\nPORT: 8080\n# TOKEN: [REDACTED]\n\n"
         "# --- production ---\nLOG_LEVEL: quiet\nPORT: 443\n"},
        {ExportFormat::yaml, true,
         "# web\n# Exported from Tolvo\n# DATE\n\n"
         "# --- development ---\nLOG_LEVEL: verbose\nPORT: 8080\nTOKEN: dev-s3cret\n\n"
         "# --- staging ---\nSIGNING_KEY: sign-s3cret\n\n"
         "# --- production ---\nTOKEN: prod-s3cret\nLOG_LEVEL: quiet\nPORT: 443\n"},
        {ExportFormat::xcconfig, false,
         "// web\n// Exported from Tolvo\n// DATE\n\n"
         "// --- development ---\nLOG_LEVEL = verbose\nPORT = 8080\n// TOKEN = [REDACTED]\n\n" +
             xcWarning +
             "\n\n"
             "// --- production ---\nLOG_LEVEL = quiet\nPORT = 443\n\n" +
             xcWarning + "\n"},
        {ExportFormat::xcconfig, true,
         "// web\n// Exported from Tolvo\n// DATE\n\n"
         "// --- development ---\nLOG_LEVEL = verbose\nPORT = 8080\nTOKEN = dev-s3cret\n\n" +
             xcWarning +
             "\n\n"
             "// --- staging ---\nSIGNING_KEY = sign-s3cret\n\n" +
             xcWarning +
             "\n\n"
             "// --- production ---\nTOKEN = prod-s3cret\nLOG_LEVEL = quiet\nPORT = 443\n\n" +
             xcWarning + "\n"},
        {ExportFormat::json, false,
         "{\n"
         "  \"development\" : {\n    \"LOG_LEVEL\" : \"verbose\",\n    \"PORT\" : \"8080\",\n    \"TOKEN\" : \"[REDACTED]\"\n  "
         "},\n"
         "  \"production\" : {\n    \"LOG_LEVEL\" : \"quiet\",\n    \"PORT\" : \"443\",\n    \"TOKEN\" : \"[REDACTED]\"\n  },\n"
         "  \"staging\" : {\n    \"SIGNING_KEY\" : \"[REDACTED]\"\n  }\n"
         "}"},
        {ExportFormat::json, true,
         "{\n"
         "  \"development\" : {\n    \"LOG_LEVEL\" : \"verbose\",\n    \"PORT\" : \"8080\",\n    \"TOKEN\" : \"dev-s3cret\"\n  "
         "},\n"
         "  \"production\" : {\n    \"LOG_LEVEL\" : \"quiet\",\n    \"PORT\" : \"443\",\n    \"TOKEN\" : \"prod-s3cret\"\n  },\n"
         "  \"staging\" : {\n    \"SIGNING_KEY\" : \"sign-s3cret\"\n  }\n"
         "}"},
    };
    const ProjectExportInput input = fixture();
    for (const Case& test : cases) {
        const ProjectExport result = generate(input, test.format, test.includeSecrets);
        EXPECT_EQ(result.text, test.expected) << rawValue(test.format) << " secrets " << test.includeSecrets;
        EXPECT_EQ(result.holdsSecretValues, test.includeSecrets) << rawValue(test.format);
    }
}

TEST_F(ProjectExportGeneratorTest, TheWorkedExampleGivesItsNineLines) {
    ProjectExportInput input;
    input.projectName = "web";
    input.environments = {{"development", {plain("DEBUG", "true", 0)}}, {"production", {plain("DEBUG", "false", 0)}}};
    const ProjectExport result = generate(input, ExportFormat::dotenv, false);
    EXPECT_EQ(result.text,
              "# web\n# Exported from Tolvo\n# DATE\n\n# --- development ---\nDEBUG=true\n\n# --- production ---\nDEBUG=false\n");
    EXPECT_FALSE(result.holdsSecretValues);
}

TEST_F(ProjectExportGeneratorTest, NoEnvironmentWithVariablesGivesTheHeaderAloneOrAnEmptyObject) {
    ProjectExportInput input;
    input.projectName = "empty";
    input.environments = {{"development", {}}, {"production", {}}};
    EXPECT_EQ(generate(input, ExportFormat::dotenv, false).text, "# empty\n# Exported from Tolvo\n# DATE\n\n\n");
    EXPECT_EQ(generate(input, ExportFormat::yaml, true).text, "# empty\n# Exported from Tolvo\n# DATE\n\n\n");
    EXPECT_EQ(generate(input, ExportFormat::xcconfig, false).text, "// empty\n// Exported from Tolvo\n// DATE\n\n\n");
    EXPECT_EQ(generate(input, ExportFormat::json, false).text, "{\n\n}");
    EXPECT_FALSE(generate(input, ExportFormat::json, true).holdsSecretValues) << "no secret was exported";
}

TEST_F(ProjectExportGeneratorTest, AValueWithALineBreakKeepsEveryEntryOnItsLine) {
    // The escapes are the environment exporter's: should it write line breaks differently, these
    // expectations follow it.
    ProjectExportInput input;
    input.projectName = "web";
    input.environments = {{"development", {plain("MULTI", "line1\nline2", 0), plain("PORT", "8080", 1)}}};
    const std::string header = "# web\n# Exported from Tolvo\n# DATE\n\n# --- development ---\n";
    EXPECT_EQ(generate(input, ExportFormat::dotenv, false).text, header + "MULTI=\"line1\\nline2\"\nPORT=8080\n");
    EXPECT_EQ(generate(input, ExportFormat::yaml, false).text, header + "MULTI: \"line1\\nline2\"\nPORT: 8080\n");
    EXPECT_EQ(generate(input, ExportFormat::xcconfig, false).text,
              "// web\n// Exported from Tolvo\n// DATE\n\n// --- development ---\nMULTI = line1\\nline2\nPORT = 8080\n");
    EXPECT_EQ(generate(input, ExportFormat::json, false).text,
              "{\n  \"development\" : {\n    \"MULTI\" : \"line1\\nline2\",\n    \"PORT\" : \"8080\"\n  }\n}");
}

TEST_F(ProjectExportGeneratorTest, NamesWithLineBreaksStayInsideTheirCommentLines) {
    // Names come from anywhere a project or environment can be made, tolvo-mcp included, and are not
    // checked for line breaks; in a comment line one would start a line the reader takes as a variable.
    ProjectExportInput input;
    input.projectName = "web\nINJECTED=1";
    input.environments = {{"dev\r\nALSO=2\u2028", {plain("PORT", "8080", 0)}}};
    EXPECT_EQ(generate(input, ExportFormat::dotenv, false).text,
              "# web\\nINJECTED=1\n# Exported from Tolvo\n# DATE\n\n# --- dev\\r\\nALSO=2\\u2028 ---\nPORT=8080\n");
    EXPECT_EQ(generate(input, ExportFormat::xcconfig, false).text,
              "// web\\nINJECTED=1\n// Exported from Tolvo\n// DATE\n\n// --- dev\\r\\nALSO=2\\u2028 ---\nPORT = 8080\n");
    EXPECT_NE(generate(input, ExportFormat::json, false).text.find("\"dev\\r\\nALSO=2\u2028\""), std::string::npos)
        << "JSON carries the name as it is";
}

TEST_F(ProjectExportGeneratorTest, UnreadableSecretsShowTheErrorMarkersNeverAnEmptyValue) {
    ProjectExportInput input;
    input.projectName = "web";
    input.environments = {{"production", {plain("PORT", "443", 0), secret("LOST", 1)}}};
    EXPECT_EQ(generate(input, ExportFormat::dotenv, true).text,
              "# web\n# Exported from Tolvo\n# DATE\n\n# --- production ---\nPORT=443\nLOST=[KEYCHAIN_ERROR]\n");
    EXPECT_EQ(generate(input, ExportFormat::json, true).text,
              "{\n  \"production\" : {\n    \"LOST\" : \"[ERROR]\",\n    \"PORT\" : \"443\"\n  }\n}");
}

TEST_F(ProjectExportGeneratorTest, JSONNamesClashAndEscapesLikeThePlatformWriter) {
    ProjectExportInput input;
    input.projectName = "web";
    input.environments = {
        {"shared", {plain("URL", "https://example.com/v1", 0), plain("KEY", "first", 1), plain("KEY", "second", 2)}},
        {"shared", {plain("ONLY_LATER", "1", 0)}},
    };
    // The later environment of a name replaces the earlier; of one key, the later variable wins.
    EXPECT_EQ(generate(input, ExportFormat::json, false).text, "{\n  \"shared\" : {\n    \"ONLY_LATER\" : \"1\"\n  }\n}");
    input.environments.pop_back();
    EXPECT_EQ(generate(input, ExportFormat::json, false).text,
              "{\n  \"shared\" : {\n    \"KEY\" : \"second\",\n    \"URL\" : \"https:\\/\\/example.com\\/v1\"\n  }\n}");
    // In text, both environments of a name get their section.
    input.environments.push_back({"shared", {plain("ONLY_LATER", "1", 0)}});
    EXPECT_EQ(generate(input, ExportFormat::dotenv, false).text,
              "# web\n# Exported from Tolvo\n# DATE\n\n# --- shared ---\nURL=https://example.com/v1\nKEY=first\nKEY=second\n\n"
              "# --- shared ---\nONLY_LATER=1\n");

    // Text that is not UTF-8 cannot be JSON.
    input.environments = {{"bad", {plain("KEY", std::string("\xff\xfe", 2), 0)}}};
    EXPECT_EQ(generate(input, ExportFormat::json, false).text, "{}");
}

TEST(ProjectExportSectionBody, DropsLeadingCommentsAndKeepsTheLastValuesTrailingBlanks) {
    struct Case {
        std::string exportText;
        std::string body;
    };
    const Case cases[] = {
        {"# Generated by Tolvo\n# DATE\n\nA=1\nB=2", "A=1\nB=2"},
        // A value's trailing blanks belong to it; only line breaks go.
        {"# h\n\nA=1\nB=two  \n\n", "A=1\nB=two  "},
        {"# h\n\r\nA=x \r\n", "A=x "},
        // Both comment markers count, whatever the format; comments after the first entry stay.
        {"// h\n# other\n  \t\n  A = 1\n// note\n\nB = 2", "A = 1\n// note\n\nB = 2"},
        {"# h\n# SECRET=[REDACTED]\n", ""},
        {"", ""},
        {"\n\n", ""},
    };
    for (const Case& test : cases) EXPECT_EQ(sectionBody(test.exportText), test.body) << test.exportText;
}

TEST(ProjectExportSnapshot, TakesTheStoresEnvironmentsAndEveryVariableThatAppliesToEach) {
    ExportEnvironment environment;
    auto project = environment.makeProject("web", {"development", "production"});
    auto development = environment.environment(project, "development");
    auto production = environment.environment(project, "production");
    environment.addVariable(project, {development, production}, "SHARED", "both");
    environment.addVariable(project, {production}, "ONLY_PROD", "p");
    environment.addVariable(project, {}, "NOWHERE", "n");

    const ProjectExportInput input = ProjectExportInput::snapshot(*project);
    EXPECT_EQ(input.projectName, "web");
    std::map<std::string, std::vector<std::string>> keys;
    for (const auto& e : input.environments)
        for (const Entry& entry : e.variables) keys[e.name].push_back(entry.key);
    EXPECT_EQ(keys["development"], (std::vector<std::string>{"SHARED"}));
    EXPECT_EQ(keys["production"], (std::vector<std::string>{"SHARED", "ONLY_PROD"}));
    EXPECT_EQ(input.environments.size(), 2u);

    // A variable of two environments is written in both.
    const std::string text = generateProjectExport(input, ExportFormat::dotenv, false, environment.keychain, "DATE").text;
    EXPECT_NE(text.find("# --- development ---\nSHARED=both"), std::string::npos) << text;
    EXPECT_NE(text.find("# --- production ---\nSHARED=both\nONLY_PROD=p"), std::string::npos) << text;
    EXPECT_EQ(text.find("NOWHERE"), std::string::npos);
}

} // namespace
} // namespace tolvo::app
