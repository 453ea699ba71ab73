#include "Tolvo/Screens/Export/ExportFileName.hpp"

namespace tolvo::app {

namespace {

// The longest file name Linux file systems take, in bytes; room is kept for the extension.
constexpr std::size_t maximumNameBytes = 255;
constexpr std::size_t longestExtension = 9; // ".xcconfig"

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

} // namespace

std::string cleanedFileName(std::string_view name) {
    std::string cleaned;
    cleaned.reserve(name.size());
    for (char c : name) cleaned += (c == '/' || c == '\0') ? '_' : c;
    if (cleaned.empty()) return "export";
    if (cleaned.front() == '.') cleaned.front() = '_';
    const std::size_t limit = maximumNameBytes - longestExtension;
    if (cleaned.size() > limit) {
        std::size_t cut = limit;
        while (cut > 0 && isContinuationByte(cleaned[cut])) --cut;
        cleaned.resize(cut);
    }
    return cleaned;
}

std::string exportFileName(std::string_view name, ExportFormat format) {
    std::string fileName = cleanedFileName(name);
    fileName += '.';
    fileName += fileExtension(format);
    return fileName;
}

} // namespace tolvo::app
