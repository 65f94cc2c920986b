// Any bytes as a rules block: the parser must stay inside the block, and every race
// name it keeps must be readable through both accessors.

#include "FuzzSupport.h"
#include "rules/CBIC.h"

#include <array>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    marrow::fuzz::DiscardingSink sink;
    marrow::CBIC rules;
    const std::int32_t consumed = rules.Parse(std::span(data, size), sink);
    if (consumed < 0 || static_cast<std::size_t>(consumed) > size)
        marrow::fuzz::fail("the parser reports a scan beyond the block");

    const auto races = static_cast<std::int32_t>(rules.RaceNames.size());
    std::array<char, marrow::CBIC::kNameBufferSize> name{};
    for (std::int32_t i = -1; i <= races; ++i) {
        name.fill('\x7F');
        const std::int32_t length = rules.GetRaceName(i, name);
        if (length != static_cast<std::int32_t>(rules.GetRaceName(i).size()))
            marrow::fuzz::fail("the two race-name accessors disagree");
        bool terminated = false;
        for (const char c : name)
            terminated = terminated || c == '\0';
        if (!terminated)
            marrow::fuzz::fail("a race name was copied without its terminating zero");
    }
    (void)rules.GetHeaderSize();
    return 0;
}
