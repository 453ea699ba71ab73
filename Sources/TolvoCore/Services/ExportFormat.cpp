#include "TolvoCore/Services/ExportFormat.hpp"

#include <cstddef>

namespace tolvo {

namespace {

struct FormatTexts {
    std::string_view rawValue;
    std::string_view fileExtension;
    std::string_view mimeType;
    std::string_view icon;
};

// Indexed by the enumeration's value, in the order of allExportFormats.
constexpr std::array<FormatTexts, 4> formatTexts{{
    {".env", "env", "text/plain", "doc.text"},
    {"JSON", "json", "application/json", "curlybraces"},
    {"YAML", "yaml", "text/yaml", "list.bullet.indent"},
    {"xcconfig", "xcconfig", "text/plain", "hammer"},
}};

const FormatTexts& textsOf(ExportFormat format) { return formatTexts[static_cast<std::size_t>(format)]; }

} // namespace

std::string_view rawValue(ExportFormat format) { return textsOf(format).rawValue; }
std::string_view id(ExportFormat format) { return textsOf(format).rawValue; }
std::string_view fileExtension(ExportFormat format) { return textsOf(format).fileExtension; }
std::string_view mimeType(ExportFormat format) { return textsOf(format).mimeType; }
std::string_view icon(ExportFormat format) { return textsOf(format).icon; }

std::optional<ExportFormat> exportFormatFromRawValue(std::string_view raw) {
    for (ExportFormat format : allExportFormats)
        if (rawValue(format) == raw) return format;
    return std::nullopt;
}

} // namespace tolvo
