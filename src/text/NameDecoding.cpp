#include "NameDecoding.h"

#include <iconv.h>

#include <array>
#include <cstddef>
#include <optional>

namespace marrow {

namespace {

// The browser's decoders (the WHATWG Encoding Standard) decide where a character starts
// and ends and what becomes of a byte sequence that is no character; glibc's tables,
// through iconv, give each character its code point. The C library's converters alone
// frame invalid input differently (and accept bytes the browser refuses), so every
// character goes to iconv on its own.

constexpr unsigned kReplacement = 0xFFFD;

// glibc's converter closest to the browser's table of each code page: Microsoft's tables
// (CP932: NEC and IBM rows, 0x5C a backslash; CP949, the Unified Hangul Code, for
// EUC-KR), GB18030 for GBK as the browser decodes it, and Big5-HKSCS for Big5.
constexpr std::array<const char*, 7> kIconvNames = {"CP1252", "CP1251", "GB18030", "CP1250",
                                                    "CP932",  "CP949",  "BIG5-HKSCS"};
static_assert(kIconvNames.size() == kNameEncodings.size());

std::size_t indexOf(NameEncoding encoding)
{
    std::size_t index = 0;
    while (index < kNameEncodings.size() && kNameEncodings[index] != encoding)
        ++index;
    return index;
}

bool inRange(unsigned char byte, unsigned low, unsigned high)
{
    return byte >= low && byte <= high;
}

// One converter per code page, opened when first needed and kept for the process.
class Converters {
public:
    Converters() { handles_.fill(invalid()); }
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters()
    {
        for (const iconv_t handle : handles_)
            if (handle != invalid())
                iconv_close(handle);
    }

    // The UTF-8 of one character, or nullopt when the table holds none for these bytes
    // (or the C library lacks the table).
    std::optional<std::string> convert(std::size_t page, std::string_view character)
    {
        if (handles_[page] == invalid())
            handles_[page] = iconv_open("UTF-8", kIconvNames[page]);
        const iconv_t handle = handles_[page];
        if (handle == invalid())
            return std::nullopt;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
        std::array<char, 4> in{};
        character.copy(in.data(), in.size());
        char* inPointer = in.data();
        std::size_t inLeft = character.size();
        std::array<char, 32> out{};
        char* outPointer = out.data();
        std::size_t outLeft = out.size();
        if (iconv(handle, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
            return std::nullopt;
        // A table that combines a character with the next one holds it back until told
        // that nothing follows.
        if (iconv(handle, nullptr, nullptr, &outPointer, &outLeft) == static_cast<std::size_t>(-1))
            return std::nullopt;
        std::string text(out.data(), static_cast<std::size_t>(outPointer - out.data()));
        if (text.empty() || text.find('\0') != std::string::npos)
            return std::nullopt;
        return text;
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    std::array<iconv_t, kIconvNames.size()> handles_{};
};

Converters& converters()
{
    static Converters instance;
    return instance;
}

// A character of the double-byte code pages: lead byte, then trail. The bytes of a
// sequence that is no character become U+FFFD, except that an ASCII byte after the lead
// is read again on its own.
struct Step {
    std::size_t length = 1;
    std::optional<std::string> text;  // nullopt: U+FFFD
};

Step doubleByte(std::size_t page, std::string_view bytes, bool validTrail)
{
    if (bytes.size() < 2)
        return {bytes.size(), std::nullopt};  // cut off by the end of the name
    const auto trail = static_cast<unsigned char>(bytes[1]);
    std::optional<std::string> text;
    if (validTrail)
        text = converters().convert(page, bytes.substr(0, 2));
    if (!text && trail < 0x80)
        return {1, std::nullopt};
    return {2, std::move(text)};
}

// GB18030's four-byte characters: lead, a digit, lead, a digit. When the third or fourth
// byte breaks the pattern only the first is lost.
Step fourByte(std::size_t page, std::string_view bytes)
{
    if (bytes.size() < 3)
        return {bytes.size(), std::nullopt};
    if (!inRange(static_cast<unsigned char>(bytes[2]), 0x81, 0xFE))
        return {1, std::nullopt};
    if (bytes.size() < 4)
        return {bytes.size(), std::nullopt};
    if (!inRange(static_cast<unsigned char>(bytes[3]), 0x30, 0x39))
        return {1, std::nullopt};
    return {4, converters().convert(page, bytes.substr(0, 4))};
}

Step nextCharacter(NameEncoding encoding, std::size_t page, std::string_view bytes)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80)
        return {1, std::string(1, static_cast<char>(lead))};
    const auto trail = static_cast<unsigned char>(bytes.size() > 1 ? bytes[1] : 0);
    switch (encoding) {
    case NameEncoding::Windows1252:
    case NameEncoding::Windows1251:
    case NameEncoding::Windows1250: {
        // The bytes Windows leaves without a character read as the control characters
        // of the same number.
        std::optional<std::string> text = converters().convert(page, bytes.substr(0, 1));
        if (!text) {
            text.emplace();
            appendCodePoint(*text, lead);
        }
        return {1, std::move(text)};
    }
    case NameEncoding::Gbk:
        if (lead == 0x80)
            return {1, "\xE2\x82\xAC"};  // the euro sign, as in Windows' code page 936
        if (lead == 0xFF)
            return {1, std::nullopt};
        if (inRange(trail, 0x30, 0x39))
            return fourByte(page, bytes);
        return doubleByte(page, bytes, inRange(trail, 0x40, 0x7E) || inRange(trail, 0x80, 0xFE));
    case NameEncoding::ShiftJis:
        if (lead == 0x80)
            return {1, "\xC2\x80"};
        if (inRange(lead, 0xA1, 0xDF)) {  // half-width katakana
            std::string text;
            appendCodePoint(text, 0xFF61u + (lead - 0xA1u));
            return {1, std::move(text)};
        }
        if (!inRange(lead, 0x81, 0x9F) && !inRange(lead, 0xE0, 0xFC))
            return {1, std::nullopt};
        return doubleByte(page, bytes, inRange(trail, 0x40, 0x7E) || inRange(trail, 0x80, 0xFC));
    case NameEncoding::EucKr:
        if (lead == 0x80 || lead == 0xFF)
            return {1, std::nullopt};
        return doubleByte(page, bytes, inRange(trail, 0x41, 0xFE));
    case NameEncoding::Big5:
        if (lead == 0x80 || lead == 0xFF)
            return {1, std::nullopt};
        return doubleByte(page, bytes, inRange(trail, 0x40, 0x7E) || inRange(trail, 0xA1, 0xFE));
    }
    return {1, std::nullopt};
}

} // namespace

void appendCodePoint(std::string& text, unsigned codePoint)
{
    if (codePoint < 0x80) {
        text.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::string decodeName(std::string_view stored, NameEncoding encoding)
{
    const std::size_t page = indexOf(encoding);
    std::string text;
    text.reserve(stored.size());
    while (!stored.empty()) {
        const Step step = nextCharacter(encoding, page, stored);
        if (step.text)
            text += *step.text;
        else
            appendCodePoint(text, kReplacement);
        stored.remove_prefix(step.length);
    }
    return text;
}

} // namespace marrow
