/*
 * Produces large inputs for the save reader. One is a complete save scaled by a shape: it is first
 * laid out as a plan, with owners dealt in turn among the live leads, and buildSave then turns the
 * plan into bytes. The other is a short header followed by near misses of the reader's tags, and
 * holdsReaderTag can confirm by plain search that no whole tag occurs in it.
 */
#include "HugeSave.h"

#include <array>
#include <cstring>
#include <string>

namespace marrow::test {

namespace {

// The tags at which the reader stops its byte-by-byte scan.
constexpr std::array<const char*, 15> kReaderTags = {"BIC ", "GAME", "CNSL", "TUTR", "FAXX",
                                                     "HIST", "RPLS", "LEAD", "WRLD", "TILE",
                                                     "UNIT", "CLNY", "CONT", "PALV", "CITY"};

std::uint8_t ownerOf(int index, int liveLeads)
{
    // Without live leads the owner is 0, which also avoids a remainder by zero. With 8 live leads,
    // index 19 gives owner 3.
    return static_cast<std::uint8_t>(liveLeads > 0 ? index % liveLeads : 0);
}

} // namespace

SavePlan hugeSavePlan(const HugeSaveShape& shape)
{
    SavePlan s;
    s.formatVersion = 16;
    // Rules of the size the game ships with.
    s.rules.techs = 83;
    s.rules.bldgs = 83;
    s.rules.prtos = 110;
    s.rules.goods = 26;
    s.rules.ruleWord = 2;
    s.rules.races.clear();
    for (int r = 0; r < 32; ++r)
        s.rules.races.push_back("Race " + std::to_string(r));
    s.game->contCount = 40;
    s.game->bodyLength = 2000;

    for (int slot = 0; slot < shape.leads; ++slot) {
        LeadPlan lead;
        lead.playerNumber = slot;
        lead.race = slot;
        // The live leads take the lowest slots, so the owners 0 to liveLeads - 1 that ownerOf
        // deals out refer to live ones.
        lead.live = slot < shape.liveLeads;
        lead.gold1 = 1000 + slot;
        lead.seriesCount = shape.historyTurns;
        lead.playerListCounts = std::vector<std::uint32_t>(32, 2);
        s.leads.push_back(lead);
    }
    s.wrlds = 3;

    const int tiles = shape.mapWidth * shape.mapHeight;
    s.tiles.reserve(4 * static_cast<std::size_t>(tiles));
    for (int t = 0; t < tiles; ++t) {
        const std::uint8_t owner = ownerOf(t, shape.liveLeads);
        s.tiles.push_back(tileOwnerSection(owner));
        s.tiles.push_back(plainSection("TILE", patternBody(12, 65)));
        s.tiles.push_back(plainSection("TILE", patternBody(4, 66)));
        // The owner is a bit position here: owner 3 gives mask 8. Shifting a 32-bit value requires
        // an owner below 32, so liveLeads must not exceed 32.
        s.tiles.push_back(tileMaskSection({1u << owner, 0x3u, 0u, 1u << owner}));
    }

    s.units.reserve(static_cast<std::size_t>(shape.units));
    for (int u = 0; u < shape.units; ++u)
        s.units.push_back(unitSection(ownerOf(u, shape.liveLeads), 300));

    s.cities.reserve(static_cast<std::size_t>(shape.cities));
    for (int c = 0; c < shape.cities; ++c) {
        CityPlan city;
        city.owner = ownerOf(c, shape.liveLeads);
        city.firstBlockLength = 536;
        city.citizens = shape.citizensPerCity;
        city.binfPlayers = {city.owner, ownerOf(c + 1, shape.liveLeads)};
        s.cities.push_back(city);
    }
    for (int k = 0; k < shape.colonies; ++k)
        s.clnys.push_back(clnySection(ownerOf(k, shape.liveLeads)));

    s.palvs = shape.palvs;
    s.histCounts.assign(static_cast<std::size_t>(shape.historyTurns), shape.liveLeads);
    s.rpls = RplsPlan{};
    return s;
}

ByteVector buildHugeSave(const HugeSaveShape& shape)
{
    return buildSave(hugeSavePlan(shape));
}

ByteVector buildWorstCaseScan(std::size_t scanBytes)
{
    std::string nearMisses;
    for (const char* tag : kReaderTags)
        nearMisses.append(tag, 3);
    Bytes b;
    // The text ends in a zero byte, so the header takes 4 + 1 + 5 = 10 bytes, the offset at which
    // holdsReaderTag begins.
    b.text("CIV3").u8(0x01).u8(16).u8(0x02).u8(0x03).u8(0x04);
    b.data.reserve(b.size() + scanBytes);
    for (std::size_t i = 0; i < scanBytes; ++i)
        b.data.push_back(static_cast<std::uint8_t>(nearMisses[i % nearMisses.size()]));
    return b.data;
}

bool holdsReaderTag(const ByteVector& bytes)
{
    std::array<std::uint32_t, kReaderTags.size()> words{};
    // Tags and input are both copied into words by memcpy, so the comparison holds for either byte
    // order.
    for (std::size_t t = 0; t < kReaderTags.size(); ++t)
        std::memcpy(&words[t], kReaderTags[t], 4);
    for (std::size_t i = 10; i + 4 <= bytes.size(); ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.data() + i, 4);
        for (const auto tag : words)
            if (word == tag)
                return true;
    }
    return false;
}

} // namespace marrow::test
