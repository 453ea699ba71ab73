#pragma once

#include <string>
#include <vector>

// Keys and project or environment names that must be refused wherever they are made, each with the
// words by which the error says what is wrong. One table for the tools, the store, the import and
// the editors, so that every place is tried with the same texts.
namespace tolvo::testing {

struct RefusedText {
    std::string text;
    std::string named; // part of the error text: the character, or what is wrong
};

// Characters no key and no name may hold: controls, line and paragraph separators, format
// characters. Each sits between letters, where trimming cannot take it away.
inline const std::vector<RefusedText>& forbiddenCharacterTexts() {
    static const std::vector<RefusedText> texts = {
        {"K\nINJECTED", "U+000A (line feed)"},
        {"K\rX", "U+000D (carriage return)"},
        {"A\tB", "U+0009 (tab)"},
        {std::string("K\0X", 3), "U+0000 (null)"},
        {"K\vINJECTED=1", "U+000B (vertical tab)"},
        {"K\x1B[31m", "U+001B (escape)"},
        {"K\x7FX", "U+007F (delete)"},
        {"K\xC2\x85X", "U+0085 (next line)"},
        {"K\xE2\x80\xA8X", "U+2028 (line separator)"},
        {"A\xE2\x80\x8B"
         "B",
         "U+200B (zero width space)"},
        {"A\xE2\x80\x8D"
         "B",
         "U+200D (zero width joiner)"},
        {"\xEF\xBB\xBF"
         "A",
         "U+FEFF (byte-order mark)"},
        {"A\xE2\x80\xAE"
         "B",
         "U+202E (right-to-left override)"},
        {"A\xE2\x80\xAA"
         "B",
         "U+202A (left-to-right embedding)"},
        {"A\xE2\x81\xA6"
         "B",
         "U+2066 (left-to-right isolate)"},
        {"A\xC2\xAD"
         "B",
         "U+00AD (soft hyphen)"},
        {"A\xF3\xA0\x80\x81", "U+E0001 (language tag)"},
    };
    return texts;
}

// Keys refused: every text above, and keys that are empty or only blanks.
inline const std::vector<RefusedText>& refusedKeys() {
    static const std::vector<RefusedText> keys = [] {
        std::vector<RefusedText> all = {
            {"", "is empty"},
            {"   ", "holds only blanks, the first U+0020 (space)"},
            {"\xC2\xA0", "holds only blanks, the first U+00A0 (no-break space)"},
            {"\xE3\x80\x80 ", "holds only blanks, the first U+3000 (ideographic space)"},
        };
        all.insert(all.end(), forbiddenCharacterTexts().begin(), forbiddenCharacterTexts().end());
        return all;
    }();
    return keys;
}

} // namespace tolvo::testing
