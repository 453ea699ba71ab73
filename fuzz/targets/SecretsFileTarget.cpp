#include "FuzzTargets.hpp"

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Services/SecretsFileFormat.hpp"

namespace tolvo::fuzz {

namespace {

using Json = nlohmann::json;
using secretsfile::SecretMap;
using secretsfile::SecretsFileFormatError;

// An identifier no seed holds, for the entry a write adds.
constexpr std::string_view addedId = "0F0F0F0F-0000-4000-8000-000000000001";

bool isObjectOfTexts(const Json& document) {
    if (!document.is_object()) return false;
    for (const auto& [key, value] : document.items())
        if (!value.is_string()) return false;
    return true;
}

bool sameEntries(const SecretMap& secrets, const Json& object) {
    if (secrets.size() != object.size()) return false;
    for (const auto& [key, value] : object.items()) {
        const auto found = secrets.find(key);
        if (found == secrets.end() || found->second != value.get_ref<const std::string&>()) return false;
    }
    return true;
}

SecretMap decodeOrFail(std::string_view plaintext, const char* what) {
    try {
        return secretsfile::decode(plaintext);
    } catch (const SecretsFileFormatError&) {
        fail(what);
    }
}

} // namespace

int secretsFile(const std::uint8_t* data, std::size_t size) {
    const std::string_view plaintext(reinterpret_cast<const char*>(data), size);
    // The general JSON reader decides what the file means: the format must take exactly the objects
    // of texts, whatever their layout, escapes or repeated keys (the last of which counts), and refuse
    // everything else with its own error.
    const Json expected = Json::parse(plaintext, nullptr, /*allow_exceptions=*/false);
    const bool readable = isObjectOfTexts(expected);
    SecretMap secrets;
    bool decoded = true;
    try {
        secrets = secretsfile::decode(plaintext);
    } catch (const SecretsFileFormatError& error) {
        if (error.errorCase() != SecretsFileFormatError::Case::notAnObjectOfTexts) fail("a plaintext refused for another reason");
        decoded = false;
    }
    if (decoded != readable)
        fail(readable ? "the secrets file's reader refused a JSON object of texts"
                      : "the secrets file's reader took what is no JSON object of texts");
    if (decoded && !sameEntries(secrets, expected)) fail("the secrets file's reader gave other entries than the JSON text holds");

    // A write as the storage makes it: the kept size follows each change, and the text written reads
    // back, by the format and by the general reader, as the map it was written from. The new value is
    // the input itself when it is text, so the encoder meets every escape the reader met.
    secretsfile::EncodedSize kept = secretsfile::measure(secrets);
    const std::string value = text::isValidUtf8(plaintext) ? std::string(plaintext) : std::string("added");
    try {
        secretsfile::requireText(plaintext);
        if (!text::isValidUtf8(plaintext)) fail("a value that is not UTF-8 was taken as text");
    } catch (const SecretsFileFormatError& error) {
        if (error.errorCase() != SecretsFileFormatError::Case::valueNotText || text::isValidUtf8(plaintext))
            fail("a value that is UTF-8 text was refused");
    }
    if (const auto old = secrets.find(std::string(addedId)); old != secrets.end()) kept.remove(old->first, old->second);
    secrets[std::string(addedId)] = value;
    kept.add(addedId, value);
    // And one entry removed, when there is another: the first in the map's order.
    for (const auto& [key, old] : secrets) {
        if (key == addedId) continue;
        kept.remove(key, old);
        secrets.erase(key);
        break;
    }

    std::string written;
    try {
        written = secretsfile::encode(secrets, kept);
    } catch (const std::logic_error&) {
        fail("the kept size does not fit the map it was kept for");
    }
    if (written != secretsfile::encode(secrets)) fail("the kept size gave another text than a fresh measure");
    if (decodeOrFail(written, "the text written does not read back") != secrets) fail("the text written reads back changed");
    const Json reread = Json::parse(written, nullptr, /*allow_exceptions=*/false);
    if (!isObjectOfTexts(reread) || !sameEntries(secrets, reread)) fail("the text written is not the map for a JSON reader");
    secretsfile::wipe(secrets);
    if (!secrets.empty()) fail("a wiped map kept entries");
    return 0;
}

} // namespace tolvo::fuzz
