#include "NameEncoding.h"

#include <cstdint>

namespace marrow {

namespace {

[[nodiscard]] bool inDoubleByteRange(std::uint8_t byte) noexcept
{
    return byte >= 0xA1 && byte <= 0xFE;
}

} // namespace

NameEncoding detectNameEncoding(const std::vector<std::string>& names) noexcept
{
    bool doubleByteSeen = false;
    for (const std::string& name : names) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            const auto lead = static_cast<std::uint8_t>(name[i]);
            if (lead < 0x80)
                continue;
            if (!inDoubleByteRange(lead) || i + 1 >= name.size()
                || !inDoubleByteRange(static_cast<std::uint8_t>(name[i + 1])))
                return NameEncoding::Windows1252;
            doubleByteSeen = true;
            ++i;
        }
    }
    return doubleByteSeen ? NameEncoding::Gbk : NameEncoding::Windows1252;
}

} // namespace marrow
