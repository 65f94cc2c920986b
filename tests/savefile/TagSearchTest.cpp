// Every way the tag finder looks must agree with a plain search everywhere: at each
// position of a step, where a tag straddles two steps, in the last positions that no
// whole step covers, and where bytes >= 0x80 carry a tag's letters in their low 7 bits.
// A path this processor does not offer falls back to the portable one, so the table of
// paths runs everywhere; each vector path is checked where the machine has it.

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

constexpr std::array kPaths = {TagSearchPath::Portable, TagSearchPath::Avx2, TagSearchPath::Avx512Vbmi};

// For each start 0..size, where a plain search finds the first tag.
std::vector<std::size_t> plainFinds(const std::vector<std::uint8_t>& bytes, std::span<const std::uint32_t> tags)
{
    std::vector<std::size_t> first(bytes.size() + 1, bytes.size());
    for (std::size_t at = bytes.size(); at-- > 0;) {
        first[at] = first[at + 1];
        for (const std::uint32_t t : tags)
            if (at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, &t, 4) == 0)
                first[at] = at;
    }
    return first;
}

// Every search from every start, by every path, agrees with the plain one.
void expectAgreement(const std::vector<std::uint8_t>& bytes, std::span<const std::uint32_t> tags, const std::string& what)
{
    const TagFinder finder(tags);
    const std::vector<std::size_t> expected = plainFinds(bytes, tags);
    for (std::size_t from = 0; from <= bytes.size() + 1; ++from) {
        const std::size_t want = expected[std::min(from, bytes.size())];
        ASSERT_EQ(finder.find(bytes, from), want) << what << ", from " << from;
        for (const TagSearchPath path : kPaths)
            ASSERT_EQ(finder.find(bytes, from, path), want)
                << what << ", from " << from << ", path " << static_cast<int>(path);
    }
}

void plant(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t t)
{
    std::memcpy(bytes.data() + at, &t, 4);
}

std::vector<std::uint8_t> noise(std::mt19937& random, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// The first three letters of each tag, and the last three, over and over.
std::vector<std::uint8_t> nearMisses(std::size_t size)
{
    std::string misses;
    for (const std::uint32_t t : kTags) {
        misses.append(reinterpret_cast<const char*>(&t), 3);
        misses.append(reinterpret_cast<const char*>(&t) + 1, 3);
    }
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(misses[i % misses.size()]);
    return bytes;
}

TEST(TagFinderTest, AgreesWithAPlainSearch)
{
    std::mt19937 random(20);
    // Around one, two and three whole steps of 32 and of 64 positions (a step of n
    // positions reads n + 3 bytes).
    for (const std::size_t size : {0, 1, 3, 4, 5, 34, 35, 36, 67, 68, 69, 100, 131, 132, 195, 200}) {
        expectAgreement(noise(random, size), kTags, "noise of " + std::to_string(size));
        // One tag at every place, each tag in turn: every bucket of the filter and every
        // lane of a step, the last place that holds a whole tag included.
        for (std::size_t at = 0; at + 4 <= size; ++at) {
            std::vector<std::uint8_t> bytes = noise(random, size);
            plant(bytes, at, kTags[at % kTags.size()]);
            expectAgreement(bytes, kTags, "tag at " + std::to_string(at) + " of " + std::to_string(size));
        }
    }
    expectAgreement(nearMisses(200), kTags, "near misses");
    std::vector<std::uint8_t> bytes = nearMisses(200);
    for (const std::size_t at : {31, 32, 63, 64, 127, 130, 196})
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

// A byte >= 0x80 whose low 7 bits are a tag's letter is no part of that tag, in any byte
// of the word and at any position of a step; a tag after such look-alikes is still found.
TEST(TagFinderTest, BytesWithTheHighBitAreNoTagLetters)
{
    for (std::size_t k = 0; k < 4; ++k) {
        const auto high = static_cast<std::uint32_t>(0x80u << (8 * k));
        std::vector<std::uint8_t> lookAlikes = nearMisses(200);
        for (std::size_t at = 0; at + 4 <= lookAlikes.size(); at += 4)
            plant(lookAlikes, at, kTags[at / 4 % kTags.size()] | high);
        expectAgreement(lookAlikes, kTags, "byte " + std::to_string(k) + " with the high bit");
        for (const std::size_t at : {1, 62, 63, 64, 65, 129, 196}) {
            std::vector<std::uint8_t> bytes = lookAlikes;
            plant(bytes, at, kTags[at % kTags.size()]);
            expectAgreement(bytes, kTags, "tag at " + std::to_string(at) + " after byte " + std::to_string(k) + " with the high bit");
        }
    }
    std::vector<std::uint8_t> allHigh(200);
    for (std::size_t at = 0; at < allHigh.size(); ++at)
        allHigh[at] = static_cast<std::uint8_t>(nearMisses(200)[at] | 0x80);
    plant(allHigh, 150, tag::CITY);
    expectAgreement(allHigh, kTags, "every byte with the high bit");

    // Tags of such bytes are found as they are, and their 7-bit look-alikes are not.
    const std::array<std::uint32_t, 2> highTags = {tag::CITY | 0x80u, tag::GAME | 0x8000'0000u};
    std::vector<std::uint8_t> mixed = nearMisses(200);
    for (const std::size_t at : {10, 70, 140})
        plant(mixed, at, tag::CITY);
    expectAgreement(mixed, highTags, "tags with a high byte, none there");
    plant(mixed, 100, highTags[0]);
    plant(mixed, 190, highTags[1]);
    expectAgreement(mixed, highTags, "tags with a high byte");
}

} // namespace
} // namespace marrow
