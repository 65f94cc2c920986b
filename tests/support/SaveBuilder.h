#pragma once
// Composes synthetic saves and rules blocks section by section, so that every test
// fixture can be regenerated from code. Each plan describes one section; the free
// functions turn a plan into its exact bytes; SaveBuilder lays out a whole file.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace marrow::test {

using ByteVector = std::vector<std::uint8_t>;

// Little-endian byte composer.
class Bytes {
public:
    Bytes& u8(std::uint8_t v);
    Bytes& u16(std::uint16_t v);
    Bytes& u32(std::uint32_t v);
    Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Bytes& tag(const char* fourChars);
    Bytes& raw(std::span<const std::uint8_t> bytes);
    Bytes& zeros(std::size_t count);
    Bytes& fill(std::size_t count, std::uint8_t value);
    Bytes& text(const std::string& s, bool terminate = true);
    // Writes a 32-bit value into already composed bytes.
    Bytes& put32(std::size_t offset, std::uint32_t v);
    [[nodiscard]] std::size_t size() const { return data.size(); }
    ByteVector data;
};

// A body of n bytes with a recognisable pattern that never forms a known tag
// (bytes stay below 0x20 so they cannot spell upper-case ASCII letters).
[[nodiscard]] ByteVector patternBody(std::size_t n, std::uint8_t seed = 1);

[[nodiscard]] ByteVector plainSection(const char* tag, const ByteVector& body);

// --- Rules -----------------------------------------------------------------------------
struct RulesPlan {
    int techs = 3;
    int bldgs = 2;
    int prtos = 2;
    int goods = 1;
    std::int32_t ruleWord = 2;
    std::vector<std::string> races = {"Barbarians", "Romans", "Greeks", "Egyptians"};
    std::uint32_t headerWord = 0x1234;
    ByteVector headerBytes = ByteVector(8, 0x07);
    bool headerOnly = false;  // only "BIC VER#", the header word, N and the header bytes
};
[[nodiscard]] ByteVector rulesBlock(const RulesPlan& rules);
// A RACE record's data with the given name (and A, B inner counts).
[[nodiscard]] ByteVector raceRecord(const std::string& name, int innerA = 1, int innerB = 1);
[[nodiscard]] ByteVector bicSection(const ByteVector& block, std::uint32_t sectionWord = 0x2A);

// --- GAME ------------------------------------------------------------------------------
struct GamePlan {
    std::uint32_t bodyLength = 96;  // at least 68
    std::uint32_t victoryWord = 0xFFFFFF00 | 0x0B;  // bits 5..31 hold other data
    std::uint32_t multiWord = 0x00000100;
    std::int32_t turn = 120;
    std::int32_t year = 450;
    std::uint32_t seed = 0xCAFEBABE;
    std::int32_t contCount = 2;
    std::vector<std::uint32_t> techOwnerMasks;  // defaults to a pattern, one per tech
};
[[nodiscard]] ByteVector gameSection(const GamePlan& game, const RulesPlan& rules);

// --- LEAD ------------------------------------------------------------------------------
struct LeadPlan {
    std::int32_t playerNumber = 0;
    std::int32_t race = 0;
    std::int32_t gold1 = 100;
    std::int32_t gold2 = 50;
    bool live = true;
    std::int32_t seriesCount = 2;
    std::uint32_t bodyLength = 4452;  // at least 4449
    std::vector<std::uint32_t> playerListCounts;  // per slot; missing slots are 0
    std::uint32_t cultLength = 16;
    std::uint32_t espnLength = 8;
    std::uint32_t tailCount = 2;
    std::vector<std::uint8_t> playerBytes;    // body 3292 + p
    std::vector<std::uint32_t> playerWords;   // body 3676 + 4p
};
[[nodiscard]] ByteVector leadSection(const LeadPlan& lead, const RulesPlan& rules, std::uint8_t formatVersion);

// --- Cities ----------------------------------------------------------------------------
struct CityPlan {
    std::uint8_t owner = 1;
    std::uint32_t firstBlockLength = 24;
    std::vector<std::uint32_t> fourthBlockValues;  // one per player number after a 4-byte lead-in
    int citizens = 2;
    std::vector<std::int32_t> binfPlayers = {1};   // second word of each BINF entry
    std::uint32_t binfExtraWords = 1;              // words after word 0
};
[[nodiscard]] ByteVector cityGroup(const CityPlan& city);

// --- Owned plain records ---------------------------------------------------------------
[[nodiscard]] ByteVector unitSection(std::int32_t owner, std::uint32_t bodyLength = 32);
[[nodiscard]] ByteVector clnySection(std::int32_t owner, std::uint32_t bodyLength = 20);
[[nodiscard]] ByteVector tileOwnerSection(std::uint8_t owner);                  // length 28
[[nodiscard]] ByteVector tileMaskSection(std::initializer_list<std::uint32_t> masks);  // length 118

// --- HIST ------------------------------------------------------------------------------
[[nodiscard]] ByteVector histSection(const std::vector<std::int32_t>& valueCounts, std::uint32_t histWord = 9);

// --- RPLS ------------------------------------------------------------------------------
struct RplsPlan {
    // One inner vector per RPLT record: the texts of its RPLE records.
    std::vector<std::vector<std::string>> turns = {{"a", "bc"}, {}};
};
[[nodiscard]] ByteVector rplsSection(const RplsPlan& rpls);

// --- A whole save ------------------------------------------------------------------------
struct SavePlan {
    std::uint8_t formatVersion = 16;
    RulesPlan rules;
    std::optional<GamePlan> game = GamePlan{};
    std::vector<LeadPlan> leads;
    int wrlds = 1;
    std::vector<ByteVector> tiles;  // full TILE sections
    std::vector<std::uint32_t> goodWords;  // after the CONT sections; default pattern
    std::vector<ByteVector> units;
    std::vector<CityPlan> cities;
    std::vector<ByteVector> clnys;
    std::int32_t startYear = -4000;
    std::int32_t retirementYear = 2050;
    int palvs = 2;
    std::vector<std::int32_t> histCounts = {0, 2, -1};
    bool tutr = true, cnsl = true, faxx = true;
    std::optional<RplsPlan> rpls = RplsPlan{};
};

// The standard fixture: 8 live civilisations whose player numbers equal their slots,
// one dead one, units, cities, colonies, tiles of both interpreted lengths.
[[nodiscard]] SavePlan standardSave();
// Lays out a whole save in the file's canonical order. Because it is canonical, an
// open-and-save round trip must reproduce it byte for byte.
[[nodiscard]] ByteVector buildSave(const SavePlan& save);

// Offsets at which two images differ, over the length they share.
[[nodiscard]] std::set<std::size_t> changedOffsets(const ByteVector& before, const ByteVector& after);

// Writes bytes to a file (tests and tools).
void writeFile(const std::string& path, const ByteVector& bytes);
[[nodiscard]] ByteVector readFile(const std::string& path);

} // namespace marrow::test
