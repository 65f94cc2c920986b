// Any bytes as a compressed stream: expanding must stay within its limit and never touch
// memory outside its buffers; whatever expands must compress and expand back to the same
// bytes. The input also serves as plain data for a compress-expand round trip.

#include "FuzzSupport.h"
#include "savefile/DclCodec.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// Large enough for any genuine stream the fuzzer builds, small enough for its memory limit.
constexpr std::size_t kMaxOutput = 64u << 20;
// Compressing searches at every position where expanding only copies, so only the
// first bytes of an expansion are compressed again: they keep the repeats that random
// plain inputs seldom have, at a cost that leaves the target its speed.
constexpr std::size_t kExpansionRoundTrip = 4096;

void expectRoundTrip(std::span<const std::uint8_t> plain, marrow::DclDictionary dictionary)
{
    const std::vector<std::uint8_t> stream = marrow::implodeDcl(plain, dictionary);
    if (!marrow::isDclStream(stream))
        marrow::fuzz::fail("a compressed stream does not carry a DCL header");
    const auto back = marrow::explodeDcl(stream, marrow::dclOutputLimit(stream.size(), kMaxOutput));
    if (!back)
        marrow::fuzz::fail("a compressed stream does not expand");
    if (!std::equal(back->begin(), back->end(), plain.begin(), plain.end()))
        marrow::fuzz::fail("compressing and expanding changes the bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    const std::size_t limit = marrow::dclOutputLimit(size, kMaxOutput);
    if (const auto expanded = marrow::explodeDcl(input, limit)) {
        if (expanded->size() > limit)
            marrow::fuzz::fail("a stream expanded past its limit");
        const std::size_t part = std::min(expanded->size(), kExpansionRoundTrip);
        expectRoundTrip(std::span(expanded->data(), part), marrow::DclDictionary::Size4096);
    }

    const marrow::DclDictionary dictionaries[] = {marrow::DclDictionary::Size1024, marrow::DclDictionary::Size2048,
                                                  marrow::DclDictionary::Size4096};
    expectRoundTrip(input, dictionaries[size % 3]);
    return 0;
}
