// Any text as a Wine system.reg: the lookup of the game's installation folder must stay
// inside the text and never hand back a value that does not fit the registry buffer
// (259 units and the terminating zero).

#include "FuzzSupport.h"
#include "rules/GameInstall.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

// Characters of a decoded value: a well-formed UTF-8 sequence of several bytes counts
// once (a "\x" escape or a UTF-16 value gives one per character), every other byte once.
std::size_t decodedCharacters(std::string_view text)
{
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
        std::size_t taken = 1;
        if (length > 1 && i + length <= text.size()) {
            taken = length;
            for (std::size_t k = 1; k < length; ++k)
                if ((static_cast<std::uint8_t>(text[i + k]) & 0xC0) != 0x80)
                    taken = 1;
        }
        i += taken;
        ++count;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto path = marrow::readInstallPathFromSystemReg(text);
    if (!path)
        return 0;
    constexpr std::size_t kLimit = marrow::kInstallPathBufferSize - 1;
    // Only an escape or a UTF-16 value makes several bytes of the result one character;
    // without them every value is 8-bit text and is counted in bytes.
    constexpr std::array<std::string_view, 4> kMultiByteSources = {"\\x", "hex(1)", "hex(2)", "hex(7)"};
    bool multiByte = false;
    for (const std::string_view source : kMultiByteSources)
        multiByte = multiByte || text.find(source) != std::string_view::npos;
    if (!multiByte && path->size() > kLimit)
        marrow::fuzz::fail("an 8-bit install path longer than the registry buffer was accepted");
    if (decodedCharacters(*path) > kLimit)
        marrow::fuzz::fail("an install path longer than the registry buffer was accepted");
    return 0;
}
