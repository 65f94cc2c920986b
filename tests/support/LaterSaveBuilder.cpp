/*
 * Composes a later-generation save in a single pass and keeps the byte positions tests need. A
 * Composer appends each piece to its growing buffer, so the buffer's size at any moment is the
 * file offset of what comes next, and frame() hands that offset back for the offsets record. The
 * plan's counts, resolved once by laterCounts(), size both the rules tables and the unframed
 * arrays behind the sections, which carry no length of their own. buildLaterSave() and
 * laterOffsets() run the same deterministic composition on the same plan, one returning the bytes
 * and the other the offsets, so the two results agree.
 */
#include "LaterSaveBuilder.h"

#include <algorithm>

namespace marrow::test {

namespace {

// The seven segments cover 440 turns and 5950 years: from -4000, turn 440 falls in 1950. Turns
// beyond them count one year each, so turn 540 is 2050.
constexpr std::array<std::int32_t, 7> kTurnsPerSegment = {25, 25, 40, 50, 100, 100, 100};
constexpr std::array<std::int32_t, 7> kYearsPerTurn = {50, 40, 25, 20, 10, 5, 2};

// A body in the builder's pattern with the given words put at their offsets.
ByteVector body(std::size_t length, std::uint8_t seed, std::initializer_list<std::pair<std::size_t, std::uint32_t>> words = {})
{
    // Words overwrite pattern bytes, so the length stays as asked. Bytes::put32 throws when a word
    // would pass the end, which turns a wrong offset into an error instead of a quietly odd
    // fixture.
    Bytes bytes;
    bytes.data = patternBody(length, seed);
    for (const auto& [offset, value] : words)
        bytes.put32(offset, value);
    return bytes.data;
}

// The record count and a length before each record let a reader step over records it does not
// know. An empty list still writes the tag and a count of 0.
void table(Bytes& out, const char* tag, const std::vector<ByteVector>& records)
{
    out.tag(tag).u32(static_cast<std::uint32_t>(records.size()));
    for (const auto& record : records)
        out.u32(static_cast<std::uint32_t>(record.size())).raw(record);
}

ByteVector laterRaceRecord(const std::string& name)
{
    // u32 a, a x 24, u32 b, b x 32, 128 bytes, the 40-byte name, more.
    Bytes record;
    // With a = 1 and b = 2 the arrays take 24 and 64 bytes, so the name starts at 4 + 24 + 4 + 64
    // + 128 = 224. Changing a or b means changing the matching body length too.
    record.u32(1).raw(patternBody(24, 3)).u32(2).raw(patternBody(64, 4)).raw(patternBody(128, 5));
    // The field is zero-filled to its fixed width and a longer name is cut. A name of 40
    // characters or more therefore leaves no terminating zero.
    ByteVector field(40, 0);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 40), field.begin());
    record.raw(field).raw(patternBody(60, 6));
    return record.data;
}

// The word count sits at offset 8 and its words start at 12, so everything behind them shifts with
// it: 2 words put the calendar at 20.
std::size_t calendarAt(const LaterRulesPlan& rules)
{
    return 12 + 4 * static_cast<std::size_t>(rules.calendarWords);
}

ByteVector gameRulesRecord(const LaterRulesPlan& rules)
{
    const std::size_t q = calendarAt(rules);
    Bytes record;
    // The last calendar word ends at q + 104, so q + 120 leaves room for all the writes below.
    // With two calendar words the record is 140 bytes long.
    record.data = patternBody(q + 120, 7);
    record.put32(8, static_cast<std::uint32_t>(rules.calendarWords));
    record.put32(q + 36, static_cast<std::uint32_t>(rules.startYear));
    record.put32(q + 44, static_cast<std::uint32_t>(rules.turnLimit));
    // Two adjacent arrays of seven words: turns per segment at q + 48 to q + 75, years per turn at
    // q + 76 to q + 103.
    for (std::size_t i = 0; i < 7; ++i) {
        record.put32(q + 48 + 4 * i, static_cast<std::uint32_t>(kTurnsPerSegment[i]));
        record.put32(q + 76 + 4 * i, static_cast<std::uint32_t>(kYearsPerTurn[i]));
    }
    return record.data;
}

// Offset of the GAME record's data within the rules block.
std::size_t gameRecordAt(const LaterRulesPlan& rules)
{
    // Found by subtraction from the end, which holds because laterRulesBlock() writes the GAME
    // table last and with a single record. A table or a second record after it would make this
    // offset wrong.
    const ByteVector block = laterRulesBlock(rules);
    const ByteVector record = gameRulesRecord(rules);
    // The GAME table is the last: tag, count 1, length, record.
    return block.size() - record.size();
}

// The seed moves on by one per record so that neighbours differ and a reader that mixes up two
// records can be noticed.
std::vector<ByteVector> records(int count, std::size_t length, std::uint8_t seed)
{
    std::vector<ByteVector> out;
    for (int i = 0; i < count; ++i)
        out.push_back(patternBody(length, static_cast<std::uint8_t>(seed + i)));
    return out;
}

// Holds the plan by reference, so the plan must outlive the Composer. The counts have to come from
// laterCounts() on the same plan's rules, and the member order matters to the brace initialisers
// at the end of the file.
struct Composer {
    const LaterSavePlan& plan;
    LaterCounts counts;
    Bytes out;
    LaterOffsets offsets;

    // Returns where the body starts, eight bytes after the tag. That is an offset in the file,
    // because out holds everything from the first byte on.
    std::size_t frame(const char* tag, const ByteVector& bodyBytes)
    {
        out.tag(tag).u32(static_cast<std::uint32_t>(bodyBytes.size()));
        const std::size_t at = out.size();
        out.raw(bodyBytes);
        return at;
    }
    // Writes 32 lists, each a count followed by 12 bytes per entry, with entries in the first list
    // alone. One entry gives 32 * 4 + 12 = 140 bytes, none gives 128 zero bytes.
    void slotLists(std::uint32_t firstEntries)
    {
        for (int p = 0; p < 32; ++p) {
            const std::uint32_t n = p == 0 ? firstEntries : 0;
            out.u32(n).raw(patternBody(12 * n, 9));
        }
    }
    void mapBlock()
    {
        Bytes world1;
        world1.u16(static_cast<std::uint16_t>(plan.continents));
        frame("WRLD", world1.data);
        offsets.worldBody = frame("WRLD", body(164, 11, {{4, static_cast<std::uint32_t>(plan.width)}, {12, static_cast<std::uint32_t>(plan.leads.size())},
                                      {24, static_cast<std::uint32_t>(plan.height)}}));
        frame("WRLD", body(52, 12));
        // There is one square for every two units of width times height: 4 by 2 gives 4 squares,
        // hence 16 TILE sections.
        const int squares = plan.width * plan.height / 2;
        for (int k = 0; k < squares; ++k) {
            // The order of these frame() calls decides the order in the file. It is fixed because
            // the elements of a braced list are evaluated from left to right, which plain function
            // arguments would not guarantee.
            offsets.tiles.push_back({frame("TILE", body(36, 13)), frame("TILE", body(12, 14)), frame("TILE", body(4, 15)),
                                     frame("TILE", body(128, 16))});
        }
        // The number of CONT sections has to equal the continent count in the first WRLD body and
        // in the GAME body.
        for (std::uint32_t k = 0; k < plan.continents; ++k)
            frame("CONT", body(8, 17));
        out.raw(patternBody(4 * counts.goods, 18));
    }
    // Writes 32 slots whatever the plan holds; slots past its end take a default LaterLeadPlan,
    // whose race of -1 marks them unused. The plan should hold at most 32 leads, since its full
    // size goes into WRLD and GAME while the loop stops at 32.
    void playerBlock()
    {
        for (std::size_t slot = 0; slot < 32; ++slot) {
            const LaterLeadPlan lead = slot < plan.leads.size() ? plan.leads[slot] : LaterLeadPlan{};
            const bool inUse = lead.race >= 0;
            // Written at offset 384 of the body and used again for the 20-byte elements below.
            // Both uses need the same value, or a reader loses its place after this LEAD.
            const std::uint32_t arrays = inUse ? plan.continents : 0;
            offsets.leadBodies[slot] = frame("LEAD", body(5532, 19, {{0, static_cast<std::uint32_t>(slot)},
                                                                     {4, static_cast<std::uint32_t>(lead.race)},
                                                                     {40, static_cast<std::uint32_t>(lead.treasuryBase)},
                                                                     {44, static_cast<std::uint32_t>(lead.treasuryGold)},
                                                                     {384, arrays},
                                                                     {4504, inUse ? 1u : 0u},
                                                                     {5524, 4}}));
            slotLists(inUse ? lead.listEntries : 0);
            // These arrays exist for slots in use and have no length in the file. With the default
            // counts they take 11 * 2 + 6 * 2 + 2 * 2 + 97 * 1 = 135 bytes.
            if (inUse)
                out.raw(patternBody(11 * counts.bldgs + 6 * counts.prtos + 2 * counts.ruleWord + 97 * counts.goods, 20));
            out.raw(patternBody(20 * arrays, 21));
            frame("CULT", body(16, 22));
            frame("ESPN", body(32, 23));
            frame("ESPN", body(32, 24));
            // An unused slot writes a count of 0 even though the default plan asks for one word.
            const std::uint32_t counted = inUse ? lead.countedWords : 0;
            out.u32(counted).raw(patternBody(4 * counted, 25));
            // Subversions from 3 on carry one more set of 32 lists and those from 6 on a second.
            // Both are left empty here, so subversion 10 gains 256 zero bytes.
            if (plan.subVersion > 2)
                slotLists(0);
            if (plan.subVersion >= 6)
                slotLists(0);
            out.raw(patternBody(4 * 9, 26));
        }
    }
    // Writes one city as a run of sections that share tags, so their position in the run tells
    // them apart. The offsets keep the first and the fifth CITY body, and inserting a section
    // before either would shift what the tests look at.
    void cityGroup()
    {
        offsets.cityRecords.push_back(frame("CITY", body(136, 27)));
        frame("CITY", body(16, 28));
        frame("CITY", body(36, 29));
        frame("CITY", body(164, 30));
        offsets.cityNames.push_back(frame("CITY", body(148, 31)));
        // The citizen count in the POPD body tells how many CTZN sections follow.
        frame("POPD", body(8, 32, {{4, plan.citizens}}));
        for (std::uint32_t c = 0; c < plan.citizens; ++c)
            frame("CTZN", body(300, 33));
        // The count is framed, but the 12 bytes per entry come after the section and outside its
        // length.
        frame("BINF", body(4, 34, {{0, counts.bldgs}}));
        out.raw(patternBody(12 * counts.bldgs, 35));
        frame("BITM", body(40, 36));
        if (plan.subVersion >= 4)
            frame("DATE", body(84, 37));
        // The city version in this body decides which sections close the group. Version 4 with 2
        // bldgs adds six: a CITY with the count, two CITY entries, two CTPG and a last CITY.
        frame("CITY", body(8, 38, {{4, plan.cityVersion}}));
        if (plan.cityVersion >= 2) {
            frame("CITY", body(4, 39, {{0, counts.bldgs}}));
            for (std::uint32_t j = 0; j < counts.bldgs; ++j)
                frame("CITY", body(4, 40));
        }
        if (plan.cityVersion >= 3) {
            frame("CTPG", body(4, 41));
            frame("CTPG", body(16, 42));
        }
        if (plan.cityVersion >= 4)
            frame("CITY", body(4, 43));
    }

    // Writes the file from header to PEER. The order is the format, so a step can move only where
    // a subversion says so.
    void compose()
    {
        out.text("CIV3").u8(0x1A).u32(24).u32(plan.subVersion);
        if (plan.subVersion >= 7)
            out.raw(patternBody(16, 44));
        const ByteVector rules = laterRulesBlock(plan.rules);
        // The section word 524 equals the length word plus the 520 zeros (4 + 520). The rules
        // block follows behind them and is measured by the length word.
        out.tag("BIC ").u32(524).u32(static_cast<std::uint32_t>(rules.size())).zeros(520);
        offsets.rulesBlock = out.size();
        // Adds up the block's start, the GAME record's place in it, the calendar's place in the
        // record and the field's 44 bytes. It must stay in step with the write at q + 44 in
        // gameRulesRecord().
        offsets.turnLimit = offsets.rulesBlock + gameRecordAt(plan.rules) + calendarAt(plan.rules) + 44;
        out.raw(rules);

        // The counts placed here are the ones the loops below follow for units, cities, colonies
        // and continents.
        offsets.gameBody = frame("GAME", body(848, 45, {{8, plan.flags}, {16, 2}, {24, plan.units}, {28, plan.cities},
                                                        {32, plan.colonies}, {44, 0xFFFFFFFF}, {56, static_cast<std::uint32_t>(plan.turn)},
                                                        {60, 0}, {64, plan.seed}, {72, plan.humanMask}, {76, plan.inPlayMask},
                                                        {292, plan.continents}, {296, static_cast<std::uint32_t>(plan.leads.size())},
                                                        {300, 0}, {304, 0}, {308, 0}, {312, 0},
                                                        {592, static_cast<std::uint32_t>(plan.endTurn)}}));
        // Unframed arrays sized by the counts. The default plan gives 4 * 2 + 8 * 3 + 13 * 2 + 8 *
        // 2 = 74 bytes.
        out.raw(patternBody(4 * plan.continents + 8 * counts.techs + 13 * counts.bldgs + 8 * counts.prtos, 46));
        frame("DATE", body(84, 47));
        frame("PLGI", body(4, 48));
        frame("PLGI", body(8, 49));
        frame("DATE", body(84, 50));
        frame("DATE", body(84, 51));
        out.u32(0).u32(2);
        frame("CNSL", body(228, 52));
        // From subversion 9 on the map comes before the players; earlier ones have the two blocks
        // the other way round.
        if (plan.subVersion >= 9) {
            mapBlock();
            playerBlock();
        } else {
            playerBlock();
            mapBlock();
        }
        for (std::uint32_t u = 0; u < plan.units; ++u) {
            offsets.units.push_back(frame("UNIT", body(472, 53, {{20, 1}, {464, 2}})));
            frame("IDLS", body(8, 54, {{0, 1}, {4, 10}}));
            out.fill(40, 0xFF);
        }
        for (std::uint32_t c = 0; c < plan.cities; ++c)
            cityGroup();
        for (std::uint32_t c = 0; c < plan.colonies; ++c)
            offsets.colonies.push_back(frame("CLNY", body(16, 55, {{12, 1}})));
        // Before subversion 4 this unframed run is 8 bytes longer.
        out.zeros(plan.subVersion >= 4 ? 256 : 264);
        for (int p = 0; p < 32; ++p)
            frame("PALV", body(148, 56));
        // The history has an entry for turn 0 as well, so turn 3 means four entries.
        out.tag("HIST").u32(static_cast<std::uint32_t>(plan.turn + 1)).u32(0xE);
        // These rules give every turn a fifth array.
        const std::uint32_t arrays = (plan.flags & 0x26000) != 0 ? 5 : 4;
        // An entry is the turn, its year, a count of 1 and one word per array. The default flags
        // share no bit with 0x26000, so there are four arrays and 28 bytes per entry.
        for (std::int32_t t = 0; t <= plan.turn; ++t) {
            out.i32(t).i32(defaultCalendarYear(plan.rules.startYear, t)).u32(1);
            for (std::uint32_t a = 0; a < arrays; ++a)
                out.u32(a == 0 ? plan.inPlayMask : a);
        }
        frame("TUTR", body(92, 57));
        frame("FAXX", body(88, 58));
        out.tag("RPLS").u32(1);
        frame("RPLT", body(5, 59));
        // Each text follows its RPLE section and lies outside the section's length, so a reader
        // has to walk the string to find the next tag.
        out.u32(static_cast<std::uint32_t>(plan.replayTexts.size()));
        for (const auto& text : plan.replayTexts) {
            frame("RPLE", body(10, 60));
            out.text(text);
        }
        out.u32(0);
        frame("PEER", body(24, 61));
    }
};

} // namespace

// Without tables the plan's own numbers are ignored and the fixed defaults apply. The braces fill
// the struct in its declared order: techs, bldgs, prtos, goods, ruleWord.
LaterCounts laterCounts(const LaterRulesPlan& rules)
{
    if (!rules.tables)
        return {83, 83, 141, 26, 10};
    return {static_cast<std::uint32_t>(rules.techs), static_cast<std::uint32_t>(rules.bldgs),
            static_cast<std::uint32_t>(rules.prtos), static_cast<std::uint32_t>(rules.goods),
            static_cast<std::uint32_t>(rules.ruleWord)};
}

ByteVector laterRulesBlock(const LaterRulesPlan& rules)
{
    Bytes block;
    // Exactly eight characters are copied, without a terminator, so version must point to at least
    // eight.
    block.raw(std::span(reinterpret_cast<const std::uint8_t*>(rules.version), 8));
    block.u32(1).u32(720).raw(patternBody(720, 62));
    if (rules.tables) {
        table(block, "BLDG", records(rules.bldgs, 30, 63));
        // A GOOD record starts with its 24-byte name: "Resource0", "Resource1", ...
        std::vector<ByteVector> goods;
        for (int i = 0; i < rules.goods; ++i) {
            // The name has at most 18 characters ("Resource" and ten digits), so it always fits
            // the 24 bytes with a zero behind it.
            ByteVector record(24, 0);
            const std::string name = "Resource" + std::to_string(i);
            std::copy(name.begin(), name.end(), record.begin());
            const ByteVector rest = patternBody(64, static_cast<std::uint8_t>(64 + i));
            record.insert(record.end(), rest.begin(), rest.end());
            goods.push_back(record);
        }
        table(block, "GOOD", goods);
        Bytes rule;
        rule.data = patternBody(120, 65);
        // The same word sizes an array after each lead in use, through LaterCounts, so the two
        // must not be set apart.
        rule.put32(96, static_cast<std::uint32_t>(rules.ruleWord));
        table(block, "RULE", {rule.data});
        table(block, "PRTO", records(rules.prtos, 40, 66));
        std::vector<ByteVector> races;
        for (const auto& name : rules.races)
            races.push_back(laterRaceRecord(name));
        table(block, "RACE", races);
        table(block, "TECH", records(rules.techs, 24, 67));
        // FLAV: one group of two flavours, each with a list of one word.
        block.tag("FLAV").u32(1).u32(2);
        for (int f = 0; f < 2; ++f)
            block.u32(static_cast<std::uint32_t>(f)).raw(patternBody(256, 68)).u32(1).u32(7);
    }
    // Written with or without tables, and last, which gameRecordAt() relies on.
    table(block, "GAME", {gameRulesRecord(rules)});
    return block.data;
}

// Goes through laterCounts(), so a save without tables yields a file with real tables of the
// default sizes, such as 83 techs. The calendar fields and the turn limit keep their own defaults
// and are not taken from saveRules.
LaterRulesPlan fittingRulesFile(const LaterRulesPlan& saveRules, std::vector<std::string> races)
{
    const LaterCounts counts = laterCounts(saveRules);
    LaterRulesPlan file;
    file.version = "BICXVER#";
    file.techs = static_cast<int>(counts.techs);
    file.bldgs = static_cast<int>(counts.bldgs);
    file.prtos = static_cast<int>(counts.prtos);
    file.goods = static_cast<int>(counts.goods);
    file.ruleWord = static_cast<std::int32_t>(counts.ruleWord);
    file.races = std::move(races);
    return file;
}

ByteVector buildLaterSave(const LaterSavePlan& save)
{
    Composer composer{save, laterCounts(save.rules), {}, {}};
    composer.compose();
    return composer.out.data;
}

// Composes the whole save again and drops the bytes, so the plan passed here must equal the one
// the save was built from.
LaterOffsets laterOffsets(const LaterSavePlan& save)
{
    Composer composer{save, laterCounts(save.rules), {}, {}};
    composer.compose();
    return composer.offsets;
}

// Spends the turns segment by segment. From -4000, turn 60 uses 25 turns of 50 years, 25 of 40 and
// 10 of 25, which is 2500 years and gives -1500.
std::int32_t defaultCalendarYear(std::int32_t startYear, std::int32_t turn)
{
    std::int32_t year = startYear;
    for (std::size_t i = 0; i < kTurnsPerSegment.size() && turn > 0; ++i) {
        const std::int32_t turns = std::min(turn, kTurnsPerSegment[i]);
        year += turns * kYearsPerTurn[i];
        turn -= turns;
    }
    // Turns left after the last segment count one year each. A negative turn skips the loop and
    // goes back one year per turn.
    return year + turn;
}

} // namespace marrow::test
