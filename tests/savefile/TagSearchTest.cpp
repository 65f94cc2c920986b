// The tag finder's vector steps and its one-position steps must agree with a plain
// search everywhere: at either end of a step, where a tag straddles two steps, and in the
// last positions that no whole step covers.

#include "savefile/TagSearch.h"
#include "savefile/Tags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace marrow {
namespace {

constexpr std::array<std::uint32_t, 16> kTags = {
    tag::BIC_, tag::GAME, tag::CNSL, tag::TUTR, tag::FAXX, tag::HIST, tag::RPLS, tag::LEAD,
    tag::WRLD, tag::TILE, tag::UNIT, tag::CLNY, tag::CONT, tag::PALV, tag::CITY, tag::POPD};

std::size_t plainFind(const std::vector<std::uint8_t>& bytes, std::span<const std::uint32_t> tags, std::size_t from)
{
    for (std::size_t at = from; at + 4 <= bytes.size(); ++at)
        for (const std::uint32_t t : tags)
            if (std::memcmp(bytes.data() + at, &t, 4) == 0)
                return at;
    return bytes.size();
}

// Every search from every start agrees with the plain one.
void expectAgreement(const std::vector<std::uint8_t>& bytes, std::span<const std::uint32_t> tags, const std::string& what)
{
    const TagFinder finder(tags);
    for (std::size_t from = 0; from <= bytes.size() + 1; ++from) {
        const std::size_t expected = from > bytes.size() ? bytes.size() : plainFind(bytes, tags, from);
        ASSERT_EQ(finder.find(bytes, from), expected) << what << ", from " << from;
        ASSERT_EQ(finder.findScalar(bytes, from), expected) << what << ", from " << from;
    }
}

void plant(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t t)
{
    std::memcpy(bytes.data() + at, &t, 4);
}

TEST(TagFinderTest, AgreesWithAPlainSearch)
{
    std::mt19937 random(20);
    const auto noise = [&](std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        return bytes;
    };
    // Near misses: the first three letters of each tag, and the last three.
    std::string misses;
    for (const std::uint32_t t : kTags) {
        misses.append(reinterpret_cast<const char*>(&t), 3);
        misses.append(reinterpret_cast<const char*>(&t) + 1, 3);
    }
    std::vector<std::uint8_t> nearMisses(200);
    for (std::size_t i = 0; i < nearMisses.size(); ++i)
        nearMisses[i] = static_cast<std::uint8_t>(misses[i % misses.size()]);

    for (const std::size_t size : {0, 1, 3, 4, 5, 34, 35, 36, 67, 68, 69, 100, 131}) {
        expectAgreement(noise(size), kTags, "noise of " + std::to_string(size));
        // One tag at every place, each tag in turn: every bucket of the filter and every
        // lane of a step, the last place that holds a whole tag included.
        for (std::size_t at = 0; at + 4 <= size; ++at) {
            std::vector<std::uint8_t> bytes = noise(size);
            plant(bytes, at, kTags[at % kTags.size()]);
            expectAgreement(bytes, kTags, "tag at " + std::to_string(at) + " of " + std::to_string(size));
        }
    }
    expectAgreement(nearMisses, kTags, "near misses");
    std::vector<std::uint8_t> bytes = nearMisses;
    for (const std::size_t at : {31, 32, 63, 64, 130, 196})
        plant(bytes, at, kTags[at % kTags.size()]);
    expectAgreement(bytes, kTags, "near misses with tags");
    // Tags one byte apart overlapping: "CITY" inside "CCITY", a tag right after another.
    std::vector<std::uint8_t> text(96, 'x');
    const std::string run = "xxCCITYLEADGAMEBIC PALVxCONTCLNY";
    std::copy(run.begin(), run.end(), text.begin());
    expectAgreement(text, kTags, "adjacent tags");
    // A finder of fewer tags finds only those.
    const std::array<std::uint32_t, 2> two = {tag::CITY, tag::BIC_};
    expectAgreement(text, two, "two tags");
}

} // namespace
} // namespace marrow
