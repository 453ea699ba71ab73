#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tolvo {

// The text formats one environment can be exported as. Equality and hashing of the enumeration go
// by the case, which is one-to-one with the raw value.
enum class ExportFormat { dotenv, json, yaml, xcconfig };

// The four formats in the order pickers list them.
inline constexpr std::array<ExportFormat, 4> allExportFormats{ExportFormat::dotenv, ExportFormat::json, ExportFormat::yaml,
                                                              ExportFormat::xcconfig};

// ".env", "JSON", "YAML" or "xcconfig": also the label shown to the user.
std::string_view rawValue(ExportFormat format);
// The identity used in lists: the raw value.
std::string_view id(ExportFormat format);
// "env", "json", "yaml" or "xcconfig", without a leading point.
std::string_view fileExtension(ExportFormat format);
// "text/plain", "application/json", "text/yaml" or "text/plain".
std::string_view mimeType(ExportFormat format);
// The symbol name of the format's icon.
std::string_view icon(ExportFormat format);

// The format whose raw value is exactly `raw` (letter case included); none for any other text.
std::optional<ExportFormat> exportFormatFromRawValue(std::string_view raw);

} // namespace tolvo
