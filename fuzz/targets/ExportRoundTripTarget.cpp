#include "FuzzTargets.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/MemoryKeyring.hpp"
#include "TolvoCore/Common/NameMatching.hpp"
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

// Keys the YAML export leaves out: longer than an implicit key may be.
constexpr std::size_t longestYAMLKey = 1024;

} // namespace

int exportRoundTrip(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // 0xFF and 0xFE never occur in UTF-8, so cutting there leaves every kind of text possible in a key
    // or value: the input is cut into variables at 0xFF, and a variable holding 0xFE is its key before
    // it and its value after (without one the key is K_<n>, a name that every reader takes).
    std::vector<EnvExporter::Entry> entries;
    std::set<std::string> comparableKeys;
    bool allUtf8 = true;
    for (std::size_t start = 0, n = 0; start <= input.size(); ++n) {
        std::size_t end = input.find('\xFF', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view piece = input.substr(start, end - start);
        start = end + 1;
        const std::size_t cut = piece.find('\xFE');
        std::string key = cut == std::string_view::npos ? "K_" + std::to_string(n) : std::string(piece.substr(0, cut));
        std::string value(cut == std::string_view::npos ? piece : piece.substr(cut + 1));
        if (placeholder::isPlaceholder(value)) continue; // skipped by every import, on purpose
        // One variable per key is what a store holds.
        if (!comparableKeys.insert(comparableKey(key)).second) continue;
        // A key refused where keys are made (empty, blank, a control or format character) may still
        // be stored from before: every export leaves it out, so it is never read back.
        const bool storable = !keyFault(key);
        if (storable) allUtf8 = allUtf8 && text::isValidUtf8(key) && text::isValidUtf8(value);
        entries.push_back({Uuid::random(), std::move(key), std::move(value), false, static_cast<std::int64_t>(n)});
    }
    std::map<std::string_view, std::string_view> written;
    for (const auto& entry : entries)
        if (!keyFault(entry.key)) written.emplace(entry.key, entry.value);

    for (const ExportFormat format : {ExportFormat::dotenv, ExportFormat::yaml, ExportFormat::json}) {
        const std::string text = EnvExporter::exportEntries(entries, format, false, keychain(), "DATE");
        if (format == ExportFormat::json && !allUtf8) {
            if (text != "{}") fail("JSON export of text that is not UTF-8 is not {}");
            continue;
        }
        for (const EnvTextPolicy policy : {EnvTextPolicy::importTool(), EnvTextPolicy::pasteSheet()}) {
            std::map<std::string_view, std::string_view> read;
            const auto entriesRead = EnvTextParser(policy).parse(text);
            for (const auto& entry : entriesRead) {
                const auto found = written.find(entry.key);
                // A key that was never written, or another key's value: a line was split or misread.
                if (found == written.end()) fail("an export was read back with a key it never wrote");
                if (found->second != entry.value) fail("a value changed on its way through an export");
                read.emplace(entry.key, entry.value);
            }
            if (read.size() != entriesRead.size()) fail("an exported key was read back twice");
            // JSON carries every key; .env and YAML every name (the only keys their readers take),
            // YAML those short enough for an implicit key.
            for (const auto& entry : entries) {
                if (!written.contains(entry.key)) continue;
                const bool carried =
                    format == ExportFormat::json ||
                    (isEnvName(entry.key) && (format == ExportFormat::dotenv || entry.key.size() <= longestYAMLKey));
                if (carried && !read.contains(entry.key)) fail("an exported value was lost on import");
            }
        }
    }
    return 0;
}

} // namespace tolvo::fuzz
