#include "Tolvo/Screens/Import/ImportRecords.hpp"

#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Screens/Import/ImportText.hpp"

namespace tolvo::app {

std::string_view rawValue(ParseFormat format) {
    switch (format) {
    case ParseFormat::dotenv: return importText::formatDotenv;
    case ParseFormat::json: return importText::formatJSON;
    case ParseFormat::yaml: return importText::formatYAML;
    case ParseFormat::unknown: return importText::formatUnknown;
    }
    return importText::formatUnknown;
}

std::optional<ParseFormat> parseFormatFromRaw(std::string_view raw) {
    for (ParseFormat format : allParseFormats)
        if (rawValue(format) == raw) return format;
    return std::nullopt;
}

std::string_view rawValue(ImportResolution resolution) {
    switch (resolution) {
    case ImportResolution::overwrite: return importText::resolutionOverwrite;
    case ImportResolution::skip: return importText::resolutionSkip;
    case ImportResolution::keepBoth: return importText::resolutionKeepBoth;
    }
    return importText::resolutionSkip;
}

std::optional<ImportResolution> importResolutionFromRaw(std::string_view raw) {
    for (ImportResolution resolution : allImportResolutions)
        if (rawValue(resolution) == raw) return resolution;
    return std::nullopt;
}

ImportConflict ImportConflict::make(ParsedVariable parsed, std::shared_ptr<Variable> existing) {
    ImportConflict conflict;
    conflict.id = Uuid::random();
    conflict.parsedVariable = std::move(parsed);
    conflict.existingVariableID = existing ? existing->id() : Uuid();
    conflict.existingVariable = std::move(existing);
    return conflict;
}

std::string ImportResult::summary() const {
    std::string text;
    const auto add = [&text](std::int64_t count, std::string_view word) {
        if (count <= 0) return;
        if (!text.empty()) text += importText::summarySeparator;
        text += std::to_string(count);
        text += ' ';
        text += word;
    };
    add(imported, importText::summaryImported);
    add(overwritten, importText::summaryOverwritten);
    add(skipped, importText::summarySkipped);
    add(errors, importText::summaryErrors);
    return text;
}

} // namespace tolvo::app
