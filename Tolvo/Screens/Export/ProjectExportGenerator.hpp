#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "TolvoCore/Services/EnvExporter.hpp"
#include "TolvoCore/Services/ExportFormat.hpp"

namespace tolvo {
class KeychainService;
class Project;
} // namespace tolvo

namespace tolvo::app {

// What the whole-project export reads of a project, copied on the GUI thread so that the text (and
// the secret values it may need) can be made on a worker.
struct ProjectExportInput {
    struct Environment {
        std::string name;
        // The project's variables that apply to the environment, in the project's list order.
        std::vector<EnvExporter::Entry> variables;
    };

    std::string projectName;
    // In the order the store gives them: the order of the file.
    std::vector<Environment> environments;

    static ProjectExportInput snapshot(const Project& project);
};

struct ProjectExport {
    std::string text;
    // Whether the text holds at least one secret value in clear (not "[REDACTED]").
    bool holdsSecretValues = false;
};

// Every environment of a project in one text.
//
// .env, YAML and xcconfig: three comment lines (the project's name, "Exported from Tolvo", the date
// text), an empty line, then one section per environment, an empty line between sections, each a
// heading "<C> --- <environment> ---" and the environment's export without its leading comment
// lines; the text ends with a line feed. An environment with no variables, or whose export holds no
// line but comments, has no section.
//
// JSON: one object of environment names to objects of keys to values (later environments and later
// variables of the same name win), pretty-printed with sorted keys; "[REDACTED]" for a withheld
// secret and "[ERROR]" for one that could not be read.
//
// Secret values are asked of the keychain only when included, one at a time: call this off the GUI
// thread. Never fails.
ProjectExport generateProjectExport(const ProjectExportInput& input, ExportFormat format, bool includeSecrets,
                                    KeychainService& keychain, std::string_view dateText);

// The lines of one environment's export that a section keeps: from the first line that is neither
// blank nor a comment ("#" or "//") to the end, without blanks and line breaks before it and line
// breaks after (a value's trailing blanks stay). Empty when there is no such line.
std::string sectionBody(std::string_view exportText);

} // namespace tolvo::app
