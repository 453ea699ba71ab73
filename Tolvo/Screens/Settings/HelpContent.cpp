#include "Tolvo/Screens/Settings/HelpContent.hpp"

#include <array>

namespace tolvo::app::helpContent {

const QString installScriptAddress = QStringLiteral("https://mossgatelabs.com/tolvo/install.sh");

namespace {

struct SectionContent {
    HelpSection section;
    QString key;
    QString title;
    QString icon;
    std::vector<HelpItem> items;
};

std::optional<QString> none() { return std::nullopt; }

const std::array<SectionContent, 7>& table() {
    static const std::array<SectionContent, 7> sections{{
        {HelpSection::gettingStarted,
         QStringLiteral("gettingStarted"),
         QStringLiteral("Getting Started"),
         QStringLiteral("star.fill"),
         {
             {QStringLiteral("What is Tolvo CLI?"),
              QStringLiteral("Tolvo CLI lets you access your environment variables from the terminal. Perfect for "
                             "automating workflows, CI/CD, and quick exports."),
              none()},
             // The installation is three steps here (download, read, run), not one command.
             {QStringLiteral("Basic workflow"),
              QStringLiteral("1. Create projects and variables in the app\n"
                             "2. Install the CLI (download, inspect, run)\n"
                             "3. Link your project directory\n"
                             "4. Export variables to .env files"),
              none()},
             {QStringLiteral("Interactive mode"), QStringLiteral("Run 'tolvo' without arguments for a guided menu:"),
              QStringLiteral("tolvo")},
         }},
        {HelpSection::installation,
         QStringLiteral("installation"),
         QStringLiteral("Installation"),
         QStringLiteral("arrow.down.circle.fill"),
         {
             // A script piped straight from the network into a shell runs whatever arrives, unread: the
             // guide downloads it, shows it, and only then runs it.
             {QStringLiteral("Quick Install (Recommended)"), QStringLiteral("Download the install script, read it, then run it:"),
              QStringLiteral("curl -fsSL -o install-tolvo.sh ") + installScriptAddress +
                  QStringLiteral("\nless install-tolvo.sh\nbash install-tolvo.sh")},
             {QStringLiteral("Verify installation"), QStringLiteral("Check that tolvo is installed:"),
              QStringLiteral("tolvo --version")},
             {QStringLiteral("Update CLI"), QStringLiteral("The CLI auto-checks for updates. To update manually:"),
              QStringLiteral("tolvo update")},
             {QStringLiteral("Run diagnostics"),
              QStringLiteral("If you have issues, run diagnostics to check the connection with the app:"),
              QStringLiteral("tolvo diag")},
         }},
        {HelpSection::linking,
         QStringLiteral("linking"),
         QStringLiteral("Linking Projects"),
         QStringLiteral("link"),
         {
             {QStringLiteral("Link a directory"),
              QStringLiteral("Navigate to your project folder and link it to a Tolvo project:"),
              QStringLiteral("cd ~/Projects/my-app\ntolvo link set \"My App\"")},
             {QStringLiteral("Link with default environment"), QStringLiteral("Set a default environment for quick exports:"),
              QStringLiteral("tolvo link set \"My App\" --default-env dev")},
             {QStringLiteral("Show current link"), QStringLiteral("Check which project the current directory is linked to:"),
              QStringLiteral("tolvo link show")},
             {QStringLiteral("Remove link"), QStringLiteral("Unlink the current directory:"),
              QStringLiteral("tolvo link remove")},
             {QStringLiteral("Global links"), QStringLiteral("Create a global link (stored in app, not .tolvo file):"),
              QStringLiteral("tolvo link set \"My App\" --global")},
         }},
        {HelpSection::variables,
         QStringLiteral("variables"),
         QStringLiteral("Managing Variables"),
         QStringLiteral("key.fill"),
         {
             {QStringLiteral("List variables"), QStringLiteral("Show all variables in an environment:"),
              QStringLiteral("tolvo var list --env prod")},
             {QStringLiteral("Show secret values"), QStringLiteral("Include secret values in the output:"),
              QStringLiteral("tolvo var list --env prod --show-secrets")},
             {QStringLiteral("Get a single variable"),
              QStringLiteral("Get the value of a specific variable (useful for scripts):"),
              QStringLiteral("tolvo var get API_KEY --env prod\n\n# Use in scripts:\n"
                             "export API_KEY=$(tolvo var get API_KEY --env prod)")},
             {QStringLiteral("Set a variable"), QStringLiteral("Create or update a variable:"),
              QStringLiteral("tolvo var set API_KEY \"sk-example-123\" --env prod\n\n# Set as secret:\n"
                             "tolvo var set DB_PASSWORD \"example-password\" --env prod --secret")},
             {QStringLiteral("Delete a variable"), QStringLiteral("Remove a variable from an environment:"),
              QStringLiteral("tolvo var delete API_KEY --env prod")},
         }},
        {HelpSection::exportVariables,
         QStringLiteral("export"),
         QStringLiteral("Exporting"),
         QStringLiteral("square.and.arrow.up"),
         {
             {QStringLiteral("Export to .env"), QStringLiteral("Export variables to a .env file:"),
              QStringLiteral("tolvo export prod")},
             {QStringLiteral("Quick pull"), QStringLiteral("Even faster way to export (requires linked directory):"),
              QStringLiteral("tolvo pull prod")},
             {QStringLiteral("Export formats"), QStringLiteral("Export to different formats:"),
              QStringLiteral("tolvo export prod --format env      # .env (default)\n"
                             "tolvo export prod --format json     # JSON\n"
                             "tolvo export prod --format yaml     # YAML\n"
                             "tolvo export prod --format xcconfig # Xcode config")},
             {QStringLiteral("Custom output file"), QStringLiteral("Specify a custom output path:"),
              QStringLiteral("tolvo export prod --output .env.production")},
             {QStringLiteral("Include secrets"), QStringLiteral("Export with actual secret values (use with caution!):"),
              QStringLiteral("tolvo export prod --include-secrets")},
             {QStringLiteral("Print to stdout"), QStringLiteral("Output to terminal instead of file:"),
              QStringLiteral("tolvo export prod --stdout")},
         }},
        {HelpSection::shortcuts,
         QStringLiteral("shortcuts"),
         QStringLiteral("Quick Commands"),
         QStringLiteral("bolt.fill"),
         {
             {QStringLiteral("Environment aliases"), QStringLiteral("Use short names for environments:"),
              QStringLiteral("prod \u2192 Production\ndev  \u2192 Development\nprev \u2192 Preview")},
             {QStringLiteral("Common workflows"), QStringLiteral("Typical daily usage:"),
              QStringLiteral("# Start of day - pull latest env\ntolvo pull dev\n\n# Before deploy - switch to prod\n"
                             "tolvo pull prod\n\n# Check what's in an env\ntolvo var list --env prod")},
             {QStringLiteral("Project management"), QStringLiteral("List and manage projects:"),
              QStringLiteral("tolvo project list\ntolvo project create \"New Project\"\n"
                             "tolvo env list --project \"My App\"")},
         }},
        {HelpSection::troubleshooting,
         QStringLiteral("troubleshooting"),
         QStringLiteral("Troubleshooting"),
         QStringLiteral("wrench.and.screwdriver.fill"),
         {
             {QStringLiteral("Run diagnostics"), QStringLiteral("Check if CLI can connect to the app:"),
              QString::fromUtf8("tolvo diag\n\n# Should show:\n# \u2705 App Group: accessible\n"
                                "# \u2705 SecureStorage: Key available\n# \U0001F4CA DataStore: X projects")},
             {QStringLiteral("Secrets not working"),
              QStringLiteral("If secrets show [ERROR], open the Tolvo app first to initialize the encryption key, then "
                             "try again."),
              none()},
             {QStringLiteral("Project not found"),
              QStringLiteral("Make sure the project name matches exactly (case-sensitive). Use 'tolvo project list' to "
                             "see available projects."),
              none()},
             {QStringLiteral("Link not working"),
              QStringLiteral("Check if .tolvo file exists in the directory or use --global for system-wide links."),
              QStringLiteral("# Check link status\ntolvo link show\n\n# Re-link if needed\ntolvo link set \"Project Name\"")},
             {QStringLiteral("iCloud sync issues"),
              QStringLiteral("CLI accesses local data directly. If data seems outdated, open the Tolvo app to trigger "
                             "iCloud sync."),
              none()},
         }},
    }};
    return sections;
}

const SectionContent& contentOf(HelpSection section) { return table()[static_cast<std::size_t>(section)]; }

} // namespace

const std::vector<HelpSection>& allSections() {
    static const std::vector<HelpSection> sections = [] {
        std::vector<HelpSection> list;
        for (const auto& content : table()) list.push_back(content.section);
        return list;
    }();
    return sections;
}

QString title(HelpSection section) { return contentOf(section).title; }
QString icon(HelpSection section) { return contentOf(section).icon; }
QString key(HelpSection section) { return contentOf(section).key; }
const std::vector<HelpItem>& items(HelpSection section) { return contentOf(section).items; }

} // namespace tolvo::app::helpContent
