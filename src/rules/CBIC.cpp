#include "CBIC.h"

#include "RaceRecord.h"

#include "savefile/ByteOrder.h"
#include "savefile/MessageSink.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace marrow {

namespace {

constexpr std::array<char, 8> kVersionTag = {'B', 'I', 'C', ' ', 'V', 'E', 'R', '#'};
constexpr std::size_t kHeaderFixedSize = 16;
constexpr const char* kLoadError = "BIC data load error";


constexpr std::uint32_t tagWord(const char* text)
{
    return std::uint32_t(std::uint8_t(text[0])) | (std::uint32_t(std::uint8_t(text[1])) << 8)
        | (std::uint32_t(std::uint8_t(text[2])) << 16) | (std::uint32_t(std::uint8_t(text[3])) << 24);
}

constexpr std::array<std::uint32_t, 18> kTableTagWords = [] {
    std::array<std::uint32_t, 18> words{};
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = tagWord(CBIC::kTableTags[i]);
    return words;
}();

// First characters of the tags: most bytes of a block are rejected with one look-up.
constexpr std::array<bool, 256> kTagFirstBytes = [] {
    std::array<bool, 256> first{};
    for (const char* tag : CBIC::kTableTags)
        first[std::uint8_t(tag[0])] = true;
    return first;
}();

// The table whose tag is at p, or kTableTagWords.size() when none is.
std::size_t tableAt(const std::uint8_t* p)
{
    if (!kTagFirstBytes[p[0]])
        return kTableTagWords.size();
    const std::uint32_t word = le::load32(p);
    return static_cast<std::size_t>(std::find(kTableTagWords.begin(), kTableTagWords.end(), word)
                                    - kTableTagWords.begin());
}

// The scan's position as the parser's result.
std::int32_t reached(std::size_t offset)
{
    return static_cast<std::int32_t>(std::min<std::size_t>(offset, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

void CBIC::Clear()
{
    RaceNames.clear();
    VersionTag.fill(0);
    HeaderWord = 0;
    HeaderByteCount = 0;
    HeaderBytes.clear();
    TableCounts.fill(0);
    RuleWord = 0;
}

std::int32_t CBIC::Parse(std::span<const std::uint8_t> block, MessageSink& sink)
{
    Clear();
    const std::size_t end = block.size();
    std::copy_n(block.begin(), std::min(VersionTag.size(), end), VersionTag.begin());

    // A header that is not "BIC VER#", or that claims more bytes than the block holds,
    // is refused as a whole; everything but the version tag stays cleared.
    if (end < kHeaderFixedSize || VersionTag != kVersionTag
        || le::load32(block.data() + 12) > end - kHeaderFixedSize) {
        sink.report(kLoadError);
        return 0;
    }
    HeaderWord = le::load32(block.data() + 8);
    HeaderByteCount = le::load32(block.data() + 12);
    const auto header = block.subspan(kHeaderFixedSize, HeaderByteCount);
    HeaderBytes.assign(header.begin(), header.end());

    const std::uint8_t* const data = block.data();
    std::size_t p = kHeaderFixedSize + HeaderByteCount;
    // p stays below end + 2: a step of 5 over a read tag may pass the end by one.
    while (p + 4 <= end) {
        const std::size_t table = tableAt(data + p);
        if (table == kTableTagWords.size()) {
            p += 1;
            continue;
        }
        if (TableCounts[table] != 0) {
            p += 5;
            continue;
        }

        // A table whose count, or one of whose records, runs past the block's end stops
        // the scan there. The records read until then stand and the table's count becomes
        // their number, so that no count claims more records than the block holds. The
        // block is damaged: what the rules size from it may be wrong, so it is reported.
        const auto runsPast = [&](std::size_t at) {
            sink.report(kLoadError);
            return reached(at);
        };
        std::size_t countAt = p + 4;
        if (table == CULT)
            countAt += 8;
        if (countAt > end || end - countAt < 4)
            return runsPast(p);
        const auto count = static_cast<std::int32_t>(le::load32(data + countAt));
        p = countAt + 4;
        TableCounts[table] = count;

        for (std::int32_t i = 0; i < count; ++i) {
            const std::size_t length = end - p >= 4 ? le::load32(data + p) : 0;
            if (end - p < 4 || length > end - p - 4) {
                TableCounts[table] = i;
                return runsPast(p);
            }
            const auto record = block.subspan(p + 4, length);
            const std::size_t recordAt = p + 4;
            p += 4 + length;

            if (table == RULE) {
                // The word is read at its place even in a record too short to hold it, as
                // long as it lies inside the block; otherwise the word stays as it was.
                if (const auto word = le::read32(block, recordAt + kRuleWordOffset))
                    RuleWord = static_cast<std::int32_t>(*word);
            } else if (table == RACE) {
                RaceNames.push_back(raceNameInRecord(record, RaceNameEnd::NulOrRecordEnd));
            }
        }
    }
    return reached(std::min(p, end));
}

std::int32_t CBIC::GetHeaderSize() const
{
    const std::uint64_t size = kHeaderFixedSize + std::uint64_t(HeaderByteCount);
    return static_cast<std::int32_t>(std::min<std::uint64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t CBIC::GetRaceName(std::int32_t index, std::array<char, kNameBufferSize>& out) const
{
    out[0] = '\0';
    if (index < 0 || static_cast<std::size_t>(index) >= RaceNames.size())
        return 0;
    const std::string& name = RaceNames[static_cast<std::size_t>(index)];
    const std::size_t kept = std::min(name.size(), kNameBufferSize - 1);
    std::memcpy(out.data(), name.data(), kept);
    out[kept] = '\0';
    return static_cast<std::int32_t>(std::min<std::size_t>(name.size(), std::numeric_limits<std::int32_t>::max()));
}

std::string CBIC::GetRaceName(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= RaceNames.size())
        return {};
    return RaceNames[static_cast<std::size_t>(index)];
}

} // namespace marrow
