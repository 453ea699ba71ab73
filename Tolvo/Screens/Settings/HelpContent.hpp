#pragma once

#include <optional>
#include <vector>

#include <QString>

namespace tolvo::app {

// One entry of the help: a title (unique within its section), an explanation and, for most, a
// command example to copy. Texts of several lines are joined by single line feeds.
struct HelpItem {
    QString title;
    QString description;
    std::optional<QString> code;
};

// The help's topics, in the order they are shown.
enum class HelpSection { gettingStarted, installation, linking, variables, exportVariables, shortcuts, troubleshooting };

// The fixed guide to the separate command-line tool `tolvo`, built into the application.
namespace helpContent {
const std::vector<HelpSection>& allSections();
QString title(HelpSection section);
QString icon(HelpSection section);
// A name for widgets and tests ("gettingStarted", ...).
QString key(HelpSection section);
const std::vector<HelpItem>& items(HelpSection section);
// Where the install script is downloaded from.
extern const QString installScriptAddress;
} // namespace helpContent

} // namespace tolvo::app
