#pragma once
// The rules parser: walks a rules block in place, checks its "BIC VER#" header, counts
// the records of the 18 known tables, and keeps the RULE word and the race names.
//
//   0      8   "BIC VER#"
//   8      4   header word
//  12      4   N, header byte count
//  16      N   header bytes
//  16+N    ..  tables: tag, (CULT: two skipped words), signed count, count x (length l, l bytes)

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace marrow {

class MessageSink;

class CBIC {
public:
    // Table tags in the order in which their counts are kept.
    static constexpr std::array<const char*, 18> kTableTags = {
        "BLDG", "CTZN", "CULT", "DIFF", "ERAS", "ESPN", "EXPR", "GOOD", "GOVT",
        "RULE", "PRTO", "RACE", "TECH", "TFRM", "TERR", "WSIZ", "WCHR", "WMAP"};
    enum Table : std::size_t {
        BLDG, CTZN, CULT, DIFF, ERAS, ESPN, EXPR, GOOD, GOVT, RULE, PRTO, RACE, TECH, TFRM, TERR, WSIZ, WCHR, WMAP
    };
    static constexpr std::size_t kRuleWordOffset = 96;
    static constexpr std::size_t kNameBufferSize = 40;

    std::array<char, 8> VersionTag{};
    std::uint32_t HeaderWord = 0;
    std::uint32_t HeaderByteCount = 0;
    std::array<std::int32_t, 18> TableCounts{};
    std::int32_t RuleWord = 0;
    std::vector<std::uint8_t> HeaderBytes;
    std::vector<std::string> RaceNames;

    void Clear();
    // Returns how far the scan went from the block's start, 0 when the header was refused
    // ("BIC data load error" reported). Reads nothing outside the block:
    // - a block shorter than 16 bytes, or whose header byte count N runs past its end, is
    //   refused like a wrong version tag;
    // - a table count or record that runs past the end stops the scan there; the table's
    //   count becomes the number of records read in full;
    // - a RULE record shorter than 100 bytes leaves the rule word as it was;
    // - a race name whose start lies outside its record (inner counts past the record's
    //   end) is empty; a name without a NUL ends with its 40-byte field or the record.
    std::int32_t Parse(std::span<const std::uint8_t> block, MessageSink& sink);

    [[nodiscard]] std::int32_t GetHeaderSize() const;  // 16 + N
    [[nodiscard]] std::int32_t GetTechCount() const { return TableCounts[TECH]; }
    [[nodiscard]] std::int32_t GetBldgCount() const { return TableCounts[BLDG]; }
    [[nodiscard]] std::int32_t GetPrtoCount() const { return TableCounts[PRTO]; }
    [[nodiscard]] std::int32_t GetGoodCount() const { return TableCounts[GOOD]; }
    [[nodiscard]] std::int32_t GetRuleWord() const { return RuleWord; }
    [[nodiscard]] std::int32_t GetTableCount(Table table) const { return TableCounts[table]; }

    // Copies at most 39 characters and a NUL into out; returns the full length of the
    // name. An index outside the list gives an empty name and 0.
    std::int32_t GetRaceName(std::int32_t index, std::array<char, kNameBufferSize>& out) const;
    // The full name; empty for an index outside the list.
    [[nodiscard]] std::string GetRaceName(std::int32_t index) const;
};

} // namespace marrow
