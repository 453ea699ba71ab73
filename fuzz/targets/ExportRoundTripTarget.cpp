#include "FuzzTargets.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/MemoryKeyring.hpp"
#include "TolvoCore/Common/Placeholders.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Services/EnvExporter.hpp"
#include "TolvoCore/Services/EnvTextParser.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"

namespace tolvo::fuzz {

namespace {

// No value is secret here, so the keychain is never asked; the exporter only needs one to exist.
KeychainService& keychain() {
    static platform::MemoryKeyring keyring;
    static SecureStorage storage{std::optional<std::filesystem::path>()};
    static KeychainService service{keyring, storage};
    return service;
}

} // namespace

int exportRoundTrip(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // 0xFF never occurs in UTF-8, so cutting there leaves every kind of text possible in a value.
    std::vector<EnvExporter::Entry> entries;
    bool allUtf8 = true;
    for (std::size_t start = 0, n = 0; start <= input.size(); ++n) {
        std::size_t end = input.find('\xFF', start);
        if (end == std::string_view::npos) end = input.size();
        std::string value(input.substr(start, end - start));
        start = end + 1;
        if (placeholder::isPlaceholder(value)) continue; // skipped by every import, on purpose
        allUtf8 = allUtf8 && text::isValidUtf8(value);
        entries.push_back({Uuid::random(), "K_" + std::to_string(n), std::move(value), false, static_cast<std::int64_t>(n)});
    }

    for (const ExportFormat format : {ExportFormat::dotenv, ExportFormat::yaml, ExportFormat::json}) {
        const std::string text = EnvExporter::exportEntries(entries, format, false, keychain(), "DATE");
        if (format == ExportFormat::json && !allUtf8) {
            if (text != "{}") fail("JSON export of text that is not UTF-8 is not {}");
            continue;
        }
        for (const EnvTextPolicy policy : {EnvTextPolicy::importTool(), EnvTextPolicy::pasteSheet()}) {
            const auto read = EnvTextParser(policy).parse(text);
            if (read.size() != entries.size()) fail("an exported value was lost or split on import");
            std::map<std::string_view, std::string_view> byKey;
            for (const auto& entry : read) byKey.emplace(entry.key, entry.value);
            for (const auto& entry : entries) {
                const auto found = byKey.find(entry.key);
                if (found == byKey.end() || found->second != entry.value) fail("a value changed on its way through an export");
            }
        }
    }
    return 0;
}

} // namespace tolvo::fuzz
