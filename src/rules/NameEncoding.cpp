/*
 * Guesses the code page of a set of names from their raw bytes, and translates between encodings
 * and their web and menu labels. Both directions of the label lookup read one table, so a label
 * given by webLabel leads back to its encoding. The guess runs two byte scans in a fixed order,
 * and each gives up at the first byte that contradicts it. A scan also needs at least one byte
 * from 0x80 up to say yes, so names in plain ASCII fall through to Windows-1252.
 */
#include "NameEncoding.h"

#include <cstdint>

namespace marrow {

namespace {

struct EncodingLabels {
    NameEncoding encoding;
    std::string_view web;
    std::string_view menu;
};

// Web labels must stay in lower case here, because nameEncodingFromWebLabel lowers only the
// caller's text. The first row doubles as the fallback of labelsOf.
constexpr std::array<EncodingLabels, 7> kLabels = {{
    {NameEncoding::Windows1252, "windows-1252", "Western (Windows-1252)"},
    {NameEncoding::Windows1251, "windows-1251", "Cyrillic (Windows-1251)"},
    {NameEncoding::Gbk, "gbk", "Chinese Simplified (GBK)"},
    {NameEncoding::Windows1250, "windows-1250", "Central European (Windows-1250)"},
    {NameEncoding::ShiftJis, "shift_jis", "Japanese (Shift-JIS)"},
    {NameEncoding::EucKr, "euc-kr", "Korean"},
    {NameEncoding::Big5, "big5", "Chinese Traditional (Big5)"},
}};

const EncodingLabels& labelsOf(NameEncoding encoding) noexcept
{
    for (const auto& labels : kLabels)
        if (labels.encoding == encoding)
            return labels;
    // Reached only by a value that is no enumerator, such as a cast integer; the reference stays
    // valid because the table is static.
    return kLabels.front();
}

[[nodiscard]] bool isAsciiLetter(std::uint8_t byte) noexcept
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// The letters of Windows-1251: А..я at 0xC0..0xFF, and the Ukrainian, Belarusian, Serbian
// and Macedonian letters placed among its symbols.
[[nodiscard]] bool isCyrillicLetter1251(std::uint8_t byte) noexcept
{
    if (byte >= 0xC0)
        return true;
    switch (byte) {
    case 0x80: case 0x81: case 0x83: case 0x8A: case 0x8C: case 0x8D: case 0x8E: case 0x8F:
    case 0x90: case 0x9A: case 0x9C: case 0x9D: case 0x9E: case 0x9F:
    case 0xA1: case 0xA2: case 0xA3: case 0xA5: case 0xA8: case 0xAA: case 0xAF:
    case 0xB2: case 0xB3: case 0xB4: case 0xB8: case 0xBA: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
        return true;
    default:
        return false;
    }
}

[[nodiscard]] bool readsAsCyrillic(const std::vector<std::string>& names) noexcept
{
    bool cyrillicSeen = false;
    for (const std::string& name : names) {
        bool wordHasAscii = false;
        bool wordHasCyrillic = false;
        for (const char c : name) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (byte >= 0x80) {
                if (!isCyrillicLetter1251(byte))
                    return false;
                wordHasCyrillic = cyrillicSeen = true;
            } else if (isAsciiLetter(byte)) {
                wordHasAscii = true;
            } else {
                // A space, digit, hyphen or other ASCII byte ends the word, so a Latin word and a
                // Cyrillic word may stand side by side in one name.
                wordHasAscii = wordHasCyrillic = false;
            }
            // Tested after each byte, so a mixed word fails whichever script comes first.
            if (wordHasAscii && wordHasCyrillic)
                return false;
        }
    }
    return cyrillicSeen;
}

[[nodiscard]] bool inDoubleByteRange(std::uint8_t byte) noexcept
{
    return byte >= 0xA1 && byte <= 0xFE;
}

[[nodiscard]] bool readsAsChinese(const std::vector<std::string>& names) noexcept
{
    bool doubleByteSeen = false;
    for (const std::string& name : names) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            const auto lead = static_cast<std::uint8_t>(name[i]);
            if (lead < 0x80)
                continue;
            // A lead byte needs its trail byte in the same name: 0xC4 0xE3 passes, while 0xC4
            // before "a" (0x61) or at the end of the name rejects the whole set.
            if (!inDoubleByteRange(lead) || i + 1 >= name.size()
                || !inDoubleByteRange(static_cast<std::uint8_t>(name[i + 1])))
                return false;
            doubleByteSeen = true;
            // Steps over the trail byte, which would otherwise be taken for the lead of the next
            // pair.
            ++i;
        }
    }
    return doubleByteSeen;
}

} // namespace

std::string_view webLabel(NameEncoding encoding) noexcept
{
    return labelsOf(encoding).web;
}

std::string_view menuLabel(NameEncoding encoding) noexcept
{
    return labelsOf(encoding).menu;
}

std::optional<NameEncoding> nameEncodingFromWebLabel(std::string_view label) noexcept
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const auto& labels : kLabels) {
        // Equal lengths keep the index below inside both texts.
        if (labels.web.size() != label.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < label.size() && same; ++i)
            same = lower(label[i]) == labels.web[i];
        if (same)
            return labels.encoding;
    }
    return std::nullopt;
}

NameEncoding detectNameEncoding(const std::vector<std::string>& names) noexcept
{
    // Cyrillic first: its check is the stricter one, and a name set of Cyrillic letters
    // alone can happen to pair up as GBK.
    if (readsAsCyrillic(names))
        return NameEncoding::Windows1251;
    if (readsAsChinese(names))
        return NameEncoding::Gbk;
    return NameEncoding::Windows1252;
}

} // namespace marrow
