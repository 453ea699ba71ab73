#include "TolvoCore/Services/SecretsFileFormat.hpp"

#include <cstdint>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Platform/AesGcm.hpp"
#include "Platform/SecureWipe.hpp"
#include "TolvoCore/Common/JsonWriter.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"

namespace tolvo::secretsfile {

namespace {

void wipeValues(nlohmann::json& object) {
    for (auto& element : object) {
        if (element.is_string()) {
            auto& text = element.get_ref<std::string&>();
            platform::wipeMemory(text.data(), text.size());
        }
    }
}

// A direct reader for what the file holds, a JSON object of texts, that builds the map in one pass
// with one allocation per text instead of a document first. Anything it does not expect (another
// kind of value, an escape it does not know, text that is not UTF-8) makes it give up, and the
// general parser then reads the text and reports what is wrong with it.
class ObjectOfTextsReader {
public:
    explicit ObjectOfTextsReader(std::string_view text) : text_(text) {}

    bool read(SecretMap& secrets) {
        if (!text::isValidUtf8(text_)) return false;
        skipSpace();
        if (!take('{')) return false;
        skipSpace();
        if (take('}')) return atEnd();
        // An entry takes about 80-100 bytes (a 36-character identifier and its value): a first guess
        // on the high side spares the rehashing.
        secrets.reserve(text_.size() / 64);
        std::string key, value;
        // A text read only partly when the reading gives up is wiped too.
        struct WipeOnExit {
            std::string& key;
            std::string& value;
            ~WipeOnExit() {
                platform::wipeMemory(key.data(), key.capacity());
                platform::wipeMemory(value.data(), value.capacity());
            }
        } wipeOnExit{key, value};
        for (;;) {
            skipSpace();
            if (!readString(key)) return false;
            skipSpace();
            if (!take(':')) return false;
            skipSpace();
            if (!readString(value)) return false;
            auto [slot, added] = secrets.try_emplace(std::move(key));
            if (!added) platform::wipeMemory(slot->second.data(), slot->second.size());
            slot->second = std::move(value);
            // A short value lives inside the string itself, and moving it away copies it and leaves
            // the bytes behind.
            platform::wipeMemory(value.data(), value.capacity());
            key.clear();
            value = std::string();
            skipSpace();
            if (take(',')) continue;
            if (take('}')) return atEnd();
            return false;
        }
    }

private:
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) ++at_;
    }
    bool atEnd() {
        skipSpace();
        return at_ == text_.size();
    }
    bool readHex(std::uint32_t& unit) {
        if (at_ + 4 > text_.size()) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    bool readString(std::string& out) {
        if (!take('"')) return false;
        const std::size_t start = at_;
        // Most texts hold nothing escaped: found whole, copied once.
        while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\\' && static_cast<unsigned char>(text_[at_]) >= 0x20)
            ++at_;
        if (at_ < text_.size() && text_[at_] == '"') {
            out.assign(text_.data() + start, at_ - start);
            ++at_;
            return true;
        }
        out.assign(text_.data() + start, at_ - start);
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            switch (text_[at_++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t unit = 0;
                if (!readHex(unit)) return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (!take('\\') || !take('u') || !readHex(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return false;
                }
                text::appendUtf8(out, unit);
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// What one entry adds to the JSON object: its key and value, the colon and a comma.
std::size_t entrySize(std::string_view key, std::string_view value) {
    return jsonStringSize(key, JsonSlashes::asIs) + 1 + jsonStringSize(value, JsonSlashes::asIs) + 1;
}

} // namespace

SecretsFileFormatError::SecretsFileFormatError(Case errorCase)
    : LocalizedError(std::string(description(errorCase))), case_(errorCase) {}

std::string_view SecretsFileFormatError::description(Case errorCase) {
    switch (errorCase) {
    case Case::notAnObjectOfTexts: return "The secrets file does not hold a JSON object of texts";
    case Case::valueNotText: return "A secret value is not valid UTF-8 text and cannot be stored";
    }
    return {};
}

void EncodedSize::add(std::string_view key, std::string_view value) {
    const std::size_t size = entrySize(key, value);
    bytes += size;
    if (size != key.size() + value.size() + 6) ++escaped;
}

void EncodedSize::remove(std::string_view key, std::string_view value) {
    const std::size_t size = entrySize(key, value);
    bytes -= size;
    if (size != key.size() + value.size() + 6) --escaped;
}

EncodedSize measure(const SecretMap& secrets) {
    EncodedSize encoded;
    for (const auto& [key, value] : secrets) encoded.add(key, value);
    return encoded;
}

// Written once (the kept size spares walking the map twice). While no entry holds anything to escape,
// the texts are copied as they are. Every text in the map is UTF-8: values read from a file were
// checked by the reader, new ones before they went in.
std::string encode(const SecretMap& secrets, const EncodedSize& encoded) {
    const std::size_t size = secrets.empty() ? 2 : encoded.bytes + 1; // braces, less the last comma
    std::string text;
    text.reserve(size);
    text += '{';
    bool first = true;
    for (const auto& [key, value] : secrets) {
        if (!first) text += ',';
        first = false;
        if (encoded.escaped == 0) {
            text += '"';
            text += key;
            text += "\":\"";
            text += value;
            text += '"';
        } else {
            appendUtf8JsonString(text, key, JsonSlashes::asIs);
            text += ':';
            appendUtf8JsonString(text, value, JsonSlashes::asIs);
        }
    }
    text += '}';
    if (text.size() != size) {
        // The kept size went wrong: the buffer may have grown and left a copy behind. Refuse loudly.
        platform::wipe(text);
        throw std::logic_error("the secrets text does not have the size kept for it");
    }
    return text;
}

SecretMap decode(std::string_view plaintext) {
    {
        SecretMap secrets;
        ObjectOfTextsReader reader(plaintext);
        if (reader.read(secrets)) return secrets;
        wipe(secrets);
    }
    nlohmann::json document = nlohmann::json::parse(plaintext, nullptr, /*allow_exceptions=*/false);
    struct Wiper {
        nlohmann::json& document;
        ~Wiper() {
            if (document.is_object()) wipeValues(document);
        }
    } wiper{document};
    if (!document.is_object()) throw SecretsFileFormatError(SecretsFileFormatError::Case::notAnObjectOfTexts);
    SecretMap secrets;
    secrets.reserve(document.size());
    for (const auto& [key, value] : document.items()) {
        if (!value.is_string()) {
            wipe(secrets);
            throw SecretsFileFormatError(SecretsFileFormatError::Case::notAnObjectOfTexts);
        }
        secrets.emplace(key, value.get_ref<const std::string&>());
    }
    return secrets;
}

void requireText(std::string_view value) {
    if (!text::isValidUtf8(value)) throw SecretsFileFormatError(SecretsFileFormatError::Case::valueNotText);
}

void wipe(SecretMap& secrets) noexcept {
    for (auto& entry : secrets) platform::wipeMemory(entry.second.data(), entry.second.size());
    secrets.clear();
}

} // namespace tolvo::secretsfile
