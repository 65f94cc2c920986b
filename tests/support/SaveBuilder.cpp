/*
 * Builds small saves of the earlier layout from plan structs, and supplies the byte writer that
 * the later-generation builder uses as well. Bytes appends little-endian values and returns itself
 * so that calls can be chained; the section functions each return a finished vector, and
 * buildSave() joins those in file order. Many arrays follow a section without any length of their
 * own, so their sizes come from the counts in RulesPlan, and the same plan must reach the rules
 * block, the GAME section and the LEAD sections. The remaining functions read and write whole
 * files and compare two byte vectors.
 */
#include "SaveBuilder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace marrow::test {

Bytes& Bytes::u8(std::uint8_t v)
{
    data.push_back(v);
    return *this;
}

// Low byte first whatever the host's byte order: 0x1234 becomes 34 12.
Bytes& Bytes::u16(std::uint16_t v)
{
    data.push_back(static_cast<std::uint8_t>(v));
    data.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
}

// Shifting out one byte at a time keeps the result independent of the host: 0x481DF becomes DF 81
// 04 00.
Bytes& Bytes::u32(std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        data.push_back(static_cast<std::uint8_t>(v >> shift));
    return *this;
}

// Copies exactly four characters and no terminator, so a three-letter tag needs its space, as in
// "BIC ".
Bytes& Bytes::tag(const char* fourChars)
{
    for (int i = 0; i < 4; ++i)
        data.push_back(static_cast<std::uint8_t>(fourChars[i]));
    return *this;
}

// The span must not point into this object's own data, because inserting can move the buffer while
// it is being read.
Bytes& Bytes::raw(std::span<const std::uint8_t> bytes)
{
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes& Bytes::zeros(std::size_t count)
{
    return fill(count, 0);
}

Bytes& Bytes::fill(std::size_t count, std::uint8_t value)
{
    data.insert(data.end(), count, value);
    return *this;
}

// Without the terminator the characters stand bare, as the eight of "BIC VER#" do.
Bytes& Bytes::text(const std::string& s, bool terminate)
{
    data.insert(data.end(), s.begin(), s.end());
    if (terminate)
        data.push_back(0);
    return *this;
}

// Overwrites four bytes already composed and never extends the buffer, so the place has to be
// filled first. Throws when the word would pass the end.
Bytes& Bytes::put32(std::size_t offset, std::uint32_t v)
{
    if (offset + 4 > data.size())
        throw std::out_of_range("put32 outside the composed bytes");
    for (int i = 0; i < 4; ++i)
        data[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    return *this;
}

// Bytes run from 0 to 30 and repeat after 31 positions; seed 11 starts 11, 18, 25, 1, 8. They stay
// below the codes of the space and the letters, so a body can never contain a tag by accident.
ByteVector patternBody(std::size_t n, std::uint8_t seed)
{
    ByteVector body(n);
    for (std::size_t i = 0; i < n; ++i)
        body[i] = static_cast<std::uint8_t>((i * 7 + seed) % 0x1F);
    return body;
}

// An empty body still yields eight bytes, the tag and a length of 0, which is how buildSave()
// writes a section that is present but has no content.
ByteVector plainSection(const char* tag, const ByteVector& body)
{
    Bytes b;
    b.tag(tag).u32(static_cast<std::uint32_t>(body.size())).raw(body);
    return b.data;
}

namespace {

// Unlike Bytes::put32 this leaves the body unchanged when the word does not fit. That lets the
// plans ask for bodies too short to hold some of the fields.
void put32(ByteVector& body, std::size_t offset, std::uint32_t v)
{
    if (offset + 4 > body.size())
        return;
    for (int i = 0; i < 4; ++i)
        body[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void table(Bytes& b, const char* tag, const std::vector<ByteVector>& records)
{
    b.tag(tag);
    if (std::strcmp(tag, "CULT") == 0)
        b.u32(0).u32(0);
    b.i32(static_cast<std::int32_t>(records.size()));
    for (const auto& r : records)
        b.u32(static_cast<std::uint32_t>(r.size())).raw(r);
}

// Each record is six bytes, and the seed moves on so that neighbouring records differ.
std::vector<ByteVector> simpleRecords(int count, std::uint8_t seed)
{
    std::vector<ByteVector> records;
    for (int i = 0; i < count; ++i)
        records.push_back(patternBody(6, static_cast<std::uint8_t>(seed + i)));
    return records;
}

} // namespace

// The name's place depends on both counts: 136 + 24 * innerA + 32 * innerB, so counts of 1 and 2
// put it at 224. Neither count may be negative, as both are converted to size_t.
ByteVector raceRecord(const std::string& name, int innerA, int innerB)
{
    Bytes r;
    r.i32(innerA).zeros(24 * static_cast<std::size_t>(innerA));
    r.i32(innerB).zeros(32 * static_cast<std::size_t>(innerB));
    r.zeros(128).text(name).zeros(3);
    return r.data;
}

ByteVector rulesBlock(const RulesPlan& rules)
{
    Bytes b;
    b.text("BIC VER#", false).u32(rules.headerWord).u32(static_cast<std::uint32_t>(rules.headerBytes.size()));
    b.raw(rules.headerBytes);
    // Stops after the header, so the block has no tables at all, not even empty ones.
    if (rules.headerOnly)
        return b.data;
    table(b, "BLDG", simpleRecords(rules.bldgs, 1));
    table(b, "GOOD", simpleRecords(rules.goods, 2));
    ByteVector ruleRecord = patternBody(100, 3);
    // Offset 96 is the last word that fits in a record of 100 bytes. In a shorter one put32 would
    // write nothing and the pattern would stand in its place.
    put32(ruleRecord, 96, static_cast<std::uint32_t>(rules.ruleWord));
    table(b, "RULE", {ruleRecord});
    table(b, "PRTO", simpleRecords(rules.prtos, 4));
    std::vector<ByteVector> races;
    for (const auto& name : rules.races)
        races.push_back(raceRecord(name));
    table(b, "RACE", races);
    table(b, "TECH", simpleRecords(rules.techs, 5));
    return b.data;
}

// The section word is written as given and does not measure the block, whose length is the second
// word. That is why plainSection() cannot be used here.
ByteVector bicSection(const ByteVector& block, std::uint32_t sectionWord)
{
    Bytes b;
    b.tag("BIC ").u32(sectionWord).u32(static_cast<std::uint32_t>(block.size())).raw(block);
    return b.data;
}

// Writes the GAME body and the unframed arrays behind it. The arrays take 4 bytes per continent, 8
// per tech, 13 per bldg and 8 per prto, and a reader can find the next section only by knowing
// those counts.
ByteVector gameSection(const GamePlan& game, const RulesPlan& rules)
{
    ByteVector body = patternBody(game.bodyLength, 11);
    put32(body, 8, game.victoryWord);
    put32(body, 12, game.multiWord);
    put32(body, 56, static_cast<std::uint32_t>(game.turn));
    put32(body, 60, static_cast<std::uint32_t>(game.year));
    put32(body, 64, game.seed);
    // The count's place is measured from the end, so it moves with bodyLength, and bodies under
    // eight bytes would make the subtraction go below zero. It is written last and wins over an
    // earlier field: a body of 72 bytes puts it at 64, over the seed.
    if (game.bodyLength >= 8)
        put32(body, game.bodyLength - 8, static_cast<std::uint32_t>(game.contCount));
    Bytes b;
    b.tag("GAME").u32(game.bodyLength).raw(body);
    // Each array starts from its own base (0x100, 0x200 and so on), so a value read at the wrong
    // place shows which array it came from.
    for (int i = 0; i < game.contCount; ++i)
        b.u32(0x100u + static_cast<std::uint32_t>(i));
    for (int t = 0; t < rules.techs; ++t) {
        // Techs past the end of the given masks get a made-up one with two bits set: tech 0 gets
        // 0x41 and tech 7 gets 0x44. Masks beyond the number of techs are ignored.
        const std::uint32_t mask = static_cast<std::size_t>(t) < game.techOwnerMasks.size()
            ? game.techOwnerMasks[static_cast<std::size_t>(t)]
            : (0x1u << (t % 5)) | 0x40u;
        b.u32(mask);
    }
    for (int i = 0; i < rules.bldgs; ++i)
        b.u32(0x200u + static_cast<std::uint32_t>(i));
    for (int i = 0; i < rules.bldgs; ++i)
        b.u8(static_cast<std::uint8_t>(0x10 + i));
    for (int i = 0; i < 2 * rules.bldgs; ++i)
        b.u32(0x300u + static_cast<std::uint32_t>(i));
    for (int i = 0; i < 2 * rules.prtos; ++i)
        b.u32(0x400u + static_cast<std::uint32_t>(i));
    for (int i = 0; i < rules.techs; ++i)
        b.u32(0x500u + static_cast<std::uint32_t>(i));
    return b.data;
}

// Writes one player's LEAD section and everything that belongs behind it. Fields that do not fit a
// short body are left out, while the parts after the body are still written in full.
ByteVector leadSection(const LeadPlan& lead, const RulesPlan& rules, std::uint8_t formatVersion)
{
    ByteVector body = patternBody(lead.bodyLength, static_cast<std::uint8_t>(lead.playerNumber + 2));
    put32(body, 0, static_cast<std::uint32_t>(lead.playerNumber));
    put32(body, 4, static_cast<std::uint32_t>(lead.race));
    put32(body, 40, static_cast<std::uint32_t>(lead.gold1));
    put32(body, 44, static_cast<std::uint32_t>(lead.gold2));
    put32(body, 328, static_cast<std::uint32_t>(lead.seriesCount));
    // Stops at the end of the body as well as at the end of the given bytes.
    for (std::size_t p = 0; p < lead.playerBytes.size() && 3292 + p < body.size(); ++p)
        body[3292 + p] = lead.playerBytes[p];
    for (std::size_t p = 0; p < lead.playerWords.size(); ++p)
        put32(body, 3676 + 4 * p, lead.playerWords[p]);
    // Sets bit 0 from the live flag and keeps the other pattern bits. The same flag decides below
    // whether the per-rules arrays are written, so the two must stay together.
    if (body.size() > 4448)
        body[4448] = static_cast<std::uint8_t>((body[4448] & 0xFE) | (lead.live ? 1 : 0));

    Bytes b;
    b.tag("LEAD").u32(lead.bodyLength).raw(body);
    // There are 32 lists whatever the plan gives, with a count of 0 for those it leaves out. An
    // entry is three words, each telling its origin: player 3, list 1, second word is 3 * 1000 + 1
    // * 10 + 1 = 3011.
    for (std::size_t p = 0; p < 32; ++p) {
        const std::uint32_t n = p < lead.playerListCounts.size() ? lead.playerListCounts[p] : 0;
        b.u32(n);
        for (std::uint32_t v = 0; v < 3 * n; ++v)
            b.u32(static_cast<std::uint32_t>(lead.playerNumber * 1000) + static_cast<std::uint32_t>(p * 10) + v);
    }
    if (lead.live) {
        const auto B = static_cast<std::size_t>(rules.bldgs);
        const auto U = static_cast<std::size_t>(rules.prtos);
        const auto R = static_cast<std::size_t>(rules.ruleWord);
        const auto G = static_cast<std::size_t>(rules.goods);
        // The counts are plain integers converted to size_t above, so a negative one would become
        // huge. These tests keep it from being used as a length.
        if (rules.bldgs > 0)
            b.raw(patternBody(11 * B, 21));
        if (rules.prtos > 0)
            b.raw(patternBody(6 * U, 22));
        if (rules.ruleWord > 0)
            b.raw(patternBody(2 * R, 23));
        if (rules.goods > 0)
            b.raw(patternBody(97 * G, 24));
    }
    if (lead.seriesCount > 0) {
        // Format versions 15 and 16 have five series and the others four, so a seriesCount of 3
        // writes 15 or 12 words.
        const int series = (formatVersion == 15 || formatVersion == 16) ? 5 : 4;
        for (int s = 0; s < series * lead.seriesCount; ++s)
            b.u32(0x7000u + static_cast<std::uint32_t>(s));
    }
    ByteVector cult = patternBody(lead.cultLength, 5);
    // The player number is repeated in the sections behind the LEAD, at offset 12 in CULT and at 0
    // in both ESPN bodies.
    put32(cult, 12, static_cast<std::uint32_t>(lead.playerNumber));
    b.raw(plainSection("CULT", cult));
    for (int e = 0; e < 2; ++e) {
        ByteVector espn = patternBody(lead.espnLength, static_cast<std::uint8_t>(6 + e));
        put32(espn, 0, static_cast<std::uint32_t>(lead.playerNumber));
        b.raw(plainSection("ESPN", espn));
    }
    b.u32(lead.tailCount);
    for (std::uint32_t i = 0; i < lead.tailCount; ++i)
        b.u32(0x9000u + i);
    return b.data;
}

// Writes the sections of one city. Five share the tag CITY and are told apart by their order,
// which therefore has to stay as it is.
ByteVector cityGroup(const CityPlan& city)
{
    Bytes b;
    ByteVector first = patternBody(city.firstBlockLength, 31);
    // The owner is a single byte at offset 8, so the body needs at least nine bytes to hold it.
    if (first.size() > 8)
        first[8] = city.owner;
    b.raw(plainSection("CITY", first));
    b.raw(plainSection("CITY", patternBody(12, 32)));
    b.raw(plainSection("CITY", patternBody(12, 33)));
    Bytes fourth;
    fourth.u32(0xABCD);
    // An empty list means the default of 32 values, 1000 to 1031, not a section without values.
    // The body is then 4 + 32 * 4 = 132 bytes.
    if (city.fourthBlockValues.empty()) {
        for (std::uint32_t k = 0; k < 32; ++k)
            fourth.u32(1000 + k);
    } else {
        for (const auto v : city.fourthBlockValues)
            fourth.u32(v);
    }
    b.raw(plainSection("CITY", fourth.data));
    b.raw(plainSection("CITY", patternBody(12, 35)));
    // The second word of the POPD body is the number of CTZN sections that follow.
    b.tag("POPD").u32(8).u32(7).i32(city.citizens);
    for (int c = 0; c < city.citizens; ++c)
        b.raw(plainSection("CTZN", patternBody(12, static_cast<std::uint8_t>(40 + c))));
    // The length covers the count and the extra words but not the 12-byte entries after them.
    // Three players and no extra words give a length of 4 followed by 36 bytes outside the
    // section.
    b.tag("BINF").u32(4 * (1 + city.binfExtraWords)).u32(static_cast<std::uint32_t>(city.binfPlayers.size()));
    for (std::uint32_t w = 0; w < city.binfExtraWords; ++w)
        b.u32(0x55u + w);
    for (std::size_t i = 0; i < city.binfPlayers.size(); ++i)
        b.u32(100u + static_cast<std::uint32_t>(i)).i32(city.binfPlayers[i]).u32(200u + static_cast<std::uint32_t>(i));
    b.raw(plainSection("BITM", patternBody(6, 50)));
    return b.data;
}

// The owner is a full word at offset 20; a body under 24 bytes keeps the pattern instead.
ByteVector unitSection(std::int32_t owner, std::uint32_t bodyLength)
{
    ByteVector body = patternBody(bodyLength, 60);
    put32(body, 20, static_cast<std::uint32_t>(owner));
    return plainSection("UNIT", body);
}

// The owner word is at offset 12 here, not at 20 as in a UNIT.
ByteVector clnySection(std::int32_t owner, std::uint32_t bodyLength)
{
    ByteVector body = patternBody(bodyLength, 61);
    put32(body, 12, static_cast<std::uint32_t>(owner));
    return plainSection("CLNY", body);
}

// The owner is one byte at offset 1 of a 28-byte body, so 0xFF can be given as well.
ByteVector tileOwnerSection(std::uint8_t owner)
{
    ByteVector body = patternBody(28, 62);
    body[1] = owner;
    return plainSection("TILE", body);
}

// The masks fill the body from its start, four bytes each. Twenty-nine fit in 118 bytes, and put32
// drops further ones.
ByteVector tileMaskSection(std::initializer_list<std::uint32_t> masks)
{
    ByteVector body = patternBody(118, 63);
    std::size_t offset = 0;
    for (const auto m : masks) {
        put32(body, offset, m);
        offset += 4;
    }
    return plainSection("TILE", body);
}

// Each entry is two words, a count k and then 4 * k values. One running counter supplies the
// words, so no two are alike: counts of 1 and 2 give 1, 2, k, 3 to 6 and then 7, 8, k, 9 to 16.
ByteVector histSection(const std::vector<std::int32_t>& valueCounts, std::uint32_t histWord)
{
    Bytes b;
    b.tag("HIST").i32(static_cast<std::int32_t>(valueCounts.size())).u32(histWord);
    std::uint32_t v = 1;
    for (const auto k : valueCounts) {
        b.u32(v).u32(v + 1).i32(k);
        v += 2;
        for (int i = 0; i < 4 * k; ++i)
            b.u32(v++);
    }
    return b.data;
}

// The number of texts comes after the RPLT body and each text after its RPLE body, both outside
// the section lengths. The seed moves on with every section so that the bodies differ.
ByteVector rplsSection(const RplsPlan& rpls)
{
    Bytes b;
    b.tag("RPLS").i32(static_cast<std::int32_t>(rpls.turns.size()));
    std::uint8_t seed = 70;
    for (const auto& texts : rpls.turns) {
        b.tag("RPLT").u32(4).raw(patternBody(4, seed++)).i32(static_cast<std::int32_t>(texts.size()));
        for (const auto& text : texts)
            b.tag("RPLE").u32(2).raw(patternBody(2, seed++)).text(text);
    }
    return b.data;
}

// A varied save for tests to start from: eight live leads, a dead one, and tiles, units, cities
// and clnys spread over several owners. Tests may depend on these values, so a change here can
// reach far.
SavePlan standardSave()
{
    SavePlan s;
    // Nine names, because the leads below use race indexes 0 to 8.
    s.rules.races = {"Barbarians", "Romans", "Greeks", "Egyptians", "Babylonians",
                     "Germans", "Russians", "Chinese", "Americans"};
    for (int slot = 0; slot < 8; ++slot) {
        LeadPlan lead;
        lead.playerNumber = slot;
        lead.race = slot;
        lead.gold1 = 100 * slot;
        lead.gold2 = 10 * slot;
        // The list lengths vary with the slot, so that a reader cannot get by with a fixed size:
        // slot 5 has 1, 1, 0 and 2 entries, and the other 28 lists are empty.
        lead.playerListCounts = {static_cast<std::uint32_t>(slot % 2), 1, 0, static_cast<std::uint32_t>(slot % 3)};
        for (std::uint8_t p = 0; p < 32; ++p)
            lead.playerBytes.push_back(static_cast<std::uint8_t>(p + 1));
        for (std::uint32_t p = 0; p < 32; ++p)
            lead.playerWords.push_back(0x10000u * static_cast<std::uint32_t>(slot + 1) + p);
        s.leads.push_back(lead);
    }
    LeadPlan dead;
    dead.playerNumber = 8;
    dead.race = 8;
    // A lead that is not live lacks the per-rules arrays, which gives a reader the shorter layout
    // to walk as well.
    dead.live = false;
    s.leads.push_back(dead);

    // Mixes three owner bytes with a mask body and a plain 36-byte body, so code that looks for
    // one kind of TILE also meets the others.
    s.tiles = {tileOwnerSection(1), tileOwnerSection(3), tileMaskSection({0b1010, 0b0010, 0b1000, 0xFFFFFFFF}),
               plainSection("TILE", patternBody(36, 64)), tileOwnerSection(0xFF)};
    s.units = {unitSection(1), unitSection(3), unitSection(0)};
    CityPlan capital;
    capital.owner = 1;
    // Player 1 appears twice with player 3 between, while the other two cities have one entry and
    // none.
    capital.binfPlayers = {1, 3, 1};
    CityPlan rival;
    rival.owner = 3;
    rival.citizens = 0;
    rival.binfPlayers = {3};
    CityPlan other;
    other.owner = 2;
    other.binfPlayers = {};
    s.cities = {capital, rival, other};
    s.clnys = {clnySection(3), clnySection(1)};
    // The masks set bits 1 and 3, the same numbers as the owners used above. The arrow needs a
    // game to be present in a default SavePlan.
    s.game->techOwnerMasks = {0b1000, 0b1010, 0b0010};
    return s;
}

// Joins the pieces in the order of the format. Optional parts differ in how they are left out: a
// missing game writes nothing, while CNSL, TUTR and FAXX keep their header with an empty body.
ByteVector buildSave(const SavePlan& save)
{
    Bytes b;
    b.text("CIV3").u8(0x01).u8(save.formatVersion).u8(0x02).u8(0x03).u8(0x04);
    b.raw(bicSection(rulesBlock(save.rules)));
    if (save.game)
        b.raw(gameSection(*save.game, save.rules));
    b.raw(plainSection("CNSL", save.cnsl ? patternBody(12, 80) : ByteVector{}));
    for (const auto& lead : save.leads)
        b.raw(leadSection(lead, save.rules, save.formatVersion));
    for (int i = 0; i < save.wrlds; ++i)
        b.raw(plainSection("WRLD", patternBody(20, static_cast<std::uint8_t>(81 + i))));
    for (const auto& tile : save.tiles)
        b.raw(tile);
    // Taken from the game plan so that the CONT sections match the count in the GAME body; without
    // a game there are none.
    const int contCount = save.game ? save.game->contCount : 0;
    for (int i = 0; i < contCount; ++i)
        b.raw(plainSection("CONT", patternBody(8, static_cast<std::uint8_t>(90 + i))));
    // One word per good is written in any case, so the length does not depend on the continents.
    // Without continents the words are 0; otherwise they come from the plan or, past its end, are
    // 0x11 plus the index.
    for (int g = 0; g < save.rules.goods; ++g) {
        const bool read = contCount > 0;
        const auto index = static_cast<std::size_t>(g);
        b.u32(!read ? 0 : index < save.goodWords.size() ? save.goodWords[index] : 0x11u + static_cast<std::uint32_t>(g));
    }
    for (const auto& unit : save.units)
        b.raw(unit);
    for (const auto& city : save.cities)
        b.raw(cityGroup(city));
    for (const auto& clny : save.clnys)
        b.raw(clny);
    // Both branches write 264 bytes: 64 words and two years make 256 + 8. What follows therefore
    // starts at the same distance with or without PALV sections.
    if (save.palvs > 0) {
        for (std::uint32_t w = 0; w < 64; ++w)
            b.u32(w % 29);
        b.i32(save.startYear).i32(save.retirementYear);
    } else {
        b.zeros(264);
    }
    for (int i = 0; i < save.palvs; ++i)
        b.raw(plainSection("PALV", patternBody(16, static_cast<std::uint8_t>(100 + i))));
    b.raw(histSection(save.histCounts));
    b.raw(plainSection("TUTR", save.tutr ? patternBody(10, 110) : ByteVector{}));
    b.raw(plainSection("FAXX", save.faxx ? patternBody(10, 111) : ByteVector{}));
    // Without a plan the section is still there, with a count of 0.
    if (save.rpls)
        b.raw(rplsSection(*save.rpls));
    else
        b.tag("RPLS").u32(0);
    return b.data;
}

void writeFile(const std::string& path, const ByteVector& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Testing the stream after the write also catches a file that could not be opened, since a
    // failed open leaves the stream in an error state and the write does nothing.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

ByteVector readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators take the bytes as they are, whitespace included. An existing but
    // empty file gives an empty vector, while one that cannot be opened throws.
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compares up to the shorter length, so bytes added or cut at the end do not appear: {1, 2, 3}
// against {1, 9, 3, 4} gives offset 1 alone. A test that cares about length has to compare the
// sizes as well.
std::set<std::size_t> changedOffsets(const ByteVector& before, const ByteVector& after)
{
    std::set<std::size_t> changed;
    for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i)
        if (before[i] != after[i])
            changed.insert(i);
    return changed;
}

} // namespace marrow::test
