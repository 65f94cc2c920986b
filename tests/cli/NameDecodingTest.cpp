// Race names decoded by marrow-cli's own decoder, as the browser's decoders read the
// bytes the game writes in each code page.

#include "cli/NameDecoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using marrow::NameEncoding;
using marrow::cli::decodeName;

struct Case {
    const char* what;
    NameEncoding encoding;
    std::string stored;
    std::string expected;
};

TEST(NameDecodingTest, EachCodePageAsTheBrowserReadsIt)
{
    const Case cases[] = {
        {"Cyrillic", NameEncoding::Windows1251, "\xD0\xEE\xF1\xF1\xE8\xFF", "Россия"},
        {"Latin", NameEncoding::Windows1252, "Fran\xE7" "ais \x80", "Français €"},
        // Bytes Windows leaves empty read as the C1 controls of the same number.
        {"Latin gap", NameEncoding::Windows1252, "a\x81z", "a\xC2\x81z"},
        {"Cyrillic gap", NameEncoding::Windows1251, "\x98", "\xC2\x98"},
        {"Central European", NameEncoding::Windows1250, "\xA3\xF3\x64\x9F", "Łódź"},
        {"Chinese", NameEncoding::Gbk, "\xD6\xD0\xB9\xFA", "中国"},
        {"Chinese euro", NameEncoding::Gbk, "\x80", "€"},
        {"GB18030 four bytes", NameEncoding::Gbk, "\x81\x30\x81\x30", "\xC2\x80"},
        {"Japanese", NameEncoding::ShiftJis, "\x93\xFA\x96\x7B", "日本"},
        {"half-width katakana", NameEncoding::ShiftJis, "\xB1", "ｱ"},
        {"Shift_JIS backslash", NameEncoding::ShiftJis, "a\\b", "a\\b"},
        {"Korean", NameEncoding::EucKr, "\xC7\xD1\xB1\xB9", "한국"},
        {"Unified Hangul Code", NameEncoding::EucKr, "\x8C\x63", "똠"},
        {"traditional Chinese", NameEncoding::Big5, "\xA5\x78\xC6\x57", "台灣"},
        // What is no character becomes U+FFFD and the name goes on; an ASCII byte after a
        // lead byte is a character of its own.
        {"lead before ASCII", NameEncoding::Gbk, "\xD6 \xB9\xFA", "� 国"},
        {"byte that is no lead", NameEncoding::Gbk, "\xFF\xD6\xD0", "�中"},
        {"lead before space", NameEncoding::ShiftJis, "\x82 x", "� x"},
        {"unmapped pair", NameEncoding::EucKr, "\xA2\xE8" "A", "�A"},
        {"Big5 0x80", NameEncoding::Big5, "\x80" "A", "�A"},
        {"four bytes broken", NameEncoding::Gbk, "\x81\x30" "A", "�0A"},
        // A field full to its last byte, which is the first half of a character.
        {"cut at the end", NameEncoding::Gbk, "\xD6\xD0\xD6", "中�"},
        {"cut four bytes", NameEncoding::Gbk, "\x81\x30\x81", "�"},
        {"empty", NameEncoding::Big5, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeName(c.stored, c.encoding), c.expected) << c.what;
}

TEST(NameDecodingTest, ReadsNoByteBeyondTheName)
{
    // The next field of the record would complete the character.
    const std::string record = "\xD6\xD0\xD6\xD0";
    EXPECT_EQ(decodeName(std::string_view(record).substr(0, 3), NameEncoding::Gbk), "中�");
    const std::string korean = "\xC7\xD1\xB1\xB9";
    EXPECT_EQ(decodeName(std::string_view(korean).substr(0, 3), NameEncoding::EucKr), "한�");
}

} // namespace
