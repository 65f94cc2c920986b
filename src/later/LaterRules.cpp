/*
 * Reads a rules block from its marker to its last byte and gathers its counts, names and facts
 * into one RulesBlock. The walk is strict about framing: a wrong marker, tag or record count ends
 * it through WalkStopped, which becomes nullopt and a reason. Record contents are treated
 * leniently, so a record too short for a field yields an empty name, a zero or a default.
 * Calendar::yearOfTurn later turns the segments collected here into years.
 */
#include "LaterRules.h"

#include "WalkCursor.h"
#include "rules/CBIC.h"
#include "rules/RaceRecord.h"
#include "savefile/FixedText.h"

#include <algorithm>

namespace marrow::later {

namespace {

constexpr std::size_t kFlavourNameSize = 256;
constexpr std::size_t kGoodNameSize = 24;  // a GOOD record starts with its name

std::string goodNameInRecord(std::span<const std::uint8_t> record)
{
    return fixedText(record, kGoodNameSize);
}

// Where the names and facts of the game view's tables lie in their records.
constexpr std::size_t kShortName = 32;
constexpr std::size_t kLongName = 64;
constexpr std::size_t kTechCost = 64;
constexpr std::size_t kTechEra = 68;
constexpr std::size_t kTechPrerequisites = 84;
constexpr std::size_t kTechFlags = 100;
constexpr std::size_t kBuildingName = 64;
constexpr std::size_t kBuildingKind = 236;
constexpr std::size_t kUnitTypeName = 4;
constexpr std::size_t kExperienceHitPoints = 32;
constexpr std::size_t kGovernmentName = 24;

// The bound is tested first because subspan past the end is undefined. A short record gives an
// empty name, so its entry is still pushed and later records keep their index.
std::string textAt(std::span<const std::uint8_t> record, std::size_t at, std::size_t size)
{
    return at < record.size() ? fixedText(record.subspan(at), size) : std::string();
}

std::int32_t wordIn(std::span<const std::uint8_t> record, std::size_t at)
{
    return static_cast<std::int32_t>(le::read32Or0(record, at));
}

TechRule techInRecord(std::span<const std::uint8_t> record)
{
    TechRule tech;
    tech.name = textAt(record, 0, kShortName);
    tech.cost = wordIn(record, kTechCost);
    tech.era = wordIn(record, kTechEra);
    // A word the record is too short to hold becomes ~0, which is -1 when signed and so means
    // none; 0 would read as a real index. The four words lie at 84, 88, 92 and 96, just before the
    // flags.
    for (std::size_t i = 0; i < tech.prerequisites.size(); ++i)
        tech.prerequisites[i] = static_cast<std::int32_t>(le::read32(record, kTechPrerequisites + 4 * i).value_or(~0u));
    tech.flags = le::read32Or0(record, kTechFlags);
    return tech;
}

// GAME record: N at +8 and N words, then the calendar relative to q = 12 + 4N.
constexpr std::size_t kCalendarCountOffset = 8;
constexpr std::size_t kStartYear = 36;
constexpr std::size_t kTurnLimit = 44;
constexpr std::size_t kTurnsPerSegment = 48;
constexpr std::size_t kYearsPerTurn = 76;
constexpr std::size_t kCalendarEnd = 104;

// Fills the calendar and turnLimitOffset together or touches neither, so a short record leaves the
// default calendar whole.
void readCalendar(std::span<const std::uint8_t> record, std::size_t recordOffset, RulesBlock& rules)
{
    const auto n = le::read32(record, kCalendarCountOffset);
    if (!n)
        return;
    // Summed in 64 bits so that a huge N cannot wrap past the check: 4 * 0x40000000 would be 0 in
    // 32 bits. With N = 2, q is 20 and the record must hold at least 124 bytes.
    const std::uint64_t q = 12 + 4 * std::uint64_t(*n);
    if (q + kCalendarEnd > record.size())
        return;
    // Loads unchecked under the size test above: the furthest word read is yearsPerTurn[6] at q +
    // 100, ending at q + 104.
    const auto at = [&](std::size_t offset) {
        return static_cast<std::int32_t>(le::load32(record.data() + q + offset));
    };
    rules.calendar.startYear = at(kStartYear);
    for (std::size_t i = 0; i < 7; ++i) {
        rules.calendar.turnsPerSegment[i] = at(kTurnsPerSegment + 4 * i);
        rules.calendar.yearsPerTurn[i] = at(kYearsPerTurn + 4 * i);
    }
    rules.turnLimitOffset = recordOffset + static_cast<std::size_t>(q) + kTurnLimit;
}

} // namespace

// Spends the turns segment by segment, then counts what is left at one year each. Starting at
// -4000 with segments of 10 turns at 50 years and 20 at 40, turn 15 gives -4000 + 500 + 200 =
// -3300. A negative turn gives the start year.
std::int32_t Calendar::yearOfTurn(std::int32_t turn) const noexcept
{
    // Wraps at 32 bits like the game's own sums rather than overflowing.
    std::uint32_t year = static_cast<std::uint32_t>(startYear);
    std::int64_t remaining = std::max(turn, 0);
    for (std::size_t i = 0; i < turnsPerSegment.size() && remaining > 0; ++i) {
        // A negative segment length counts as 0; otherwise the minimum would be negative and
        // remaining would grow.
        const std::int64_t turns = std::min<std::int64_t>(remaining, std::max(turnsPerSegment[i], 0));
        year += static_cast<std::uint32_t>(turns) * static_cast<std::uint32_t>(yearsPerTurn[i]);
        remaining -= turns;
    }
    year += static_cast<std::uint32_t>(remaining);
    return static_cast<std::int32_t>(year);
}

std::optional<RulesBlock> walkRulesBlock(std::span<const std::uint8_t> block, ReadOnlyReason& why)
{
    WalkCursor cursor(block);
    RulesBlock rules;
    bool ruleSeen = false;
    bool gameSeen = false;
    try {
        const auto version = cursor.bytes(8, "the rules block's marker");
        rules.marker.assign(version.begin(), version.end());
        // Both markers pass, as one walk serves saves and stand-alone files; firstDoubt in
        // LaterSave.cpp makes a save with the stand-alone marker read-only.
        if (rules.marker != kSaveRulesMarker && rules.marker != kRulesFileMarker)
            WalkCursor::unexpected(0, "the rules block's marker (\"BICQVER#\")", tagText(le::load32(version.data())) + tagText(le::load32(version.data() + 4)));
        const std::uint32_t headerRecords = cursor.u32("the rules header count");
        for (std::uint32_t i = 0; i < headerRecords; ++i)
            cursor.skip(cursor.u32("a rules header length"), 1, "the rules header");

        // Ends only where a table stops exactly at the block's last byte; leftover bytes are read
        // as the start of another table.
        while (!cursor.atEnd()) {
            const std::size_t tableAt = cursor.offset();
            const std::uint32_t tag = cursor.u32("a rules table tag");
            // Taken before the general shape because its entries carry no record length and can
            // only be stepped over field by field.
            if (tag == makeTag("FLAV")) {
                const std::uint32_t groups = cursor.u32("the FLAV group count");
                for (std::uint32_t g = 0; g < groups; ++g) {
                    const std::uint32_t flavours = cursor.u32("a FLAV flavour count");
                    // Each flavour takes at least 264 bytes, its list count included, so an
                    // impossible count stops here before the loop runs.
                    cursor.require(flavours, 4 + kFlavourNameSize + 4, "FLAV flavours");
                    for (std::uint32_t f = 0; f < flavours; ++f) {
                        cursor.skip(4 + kFlavourNameSize, 1, "a FLAV flavour");
                        cursor.skip(cursor.u32("a FLAV list count"), 4, "a FLAV list");
                    }
                }
                continue;
            }
            if (!isTagText(tag))
                WalkCursor::unexpected(tableAt, "a rules table", tagText(tag));
            const std::int32_t count = cursor.i32("a rules table count");
            // Must precede the unsigned cast below, which would turn -1 into an enormous count.
            // The reported offset is that of the count, right after the tag.
            if (count < 0)
                WalkCursor::valueNotFollowed(tableAt + 4, "the record count of the rules table " + tagText(tag), count);
            // Each record needs at least its 4-byte length, so with 100 bytes left no count above
            // 25 passes.
            cursor.require(static_cast<std::uint64_t>(count), 4, "the records of a rules table");
            for (std::int32_t i = 0; i < count; ++i) {
                const std::uint32_t length = cursor.u32("a rules record length");
                const std::size_t recordAt = cursor.offset();
                // Moves the cursor past the whole record, so the readers below may ignore fields
                // they do not know without upsetting the walk.
                const auto record = cursor.bytes(length);
                if (tag == makeTag("RACE")) {
                    rules.raceNames.push_back(raceNameInRecord(record, RaceNameEnd::Field40));
                } else if (tag == makeTag("GOOD")) {
                    rules.goodNames.push_back(goodNameInRecord(record));
                } else if (tag == makeTag("TECH")) {
                    rules.techs.push_back(techInRecord(record));
                } else if (tag == makeTag("BLDG")) {
                    rules.buildings.push_back({textAt(record, kBuildingName, kShortName), le::read32Or0(record, kBuildingKind)});
                } else if (tag == makeTag("PRTO")) {
                    rules.unitTypes.push_back(textAt(record, kUnitTypeName, kShortName));
                } else if (tag == makeTag("EXPR")) {
                    rules.experienceLevels.push_back({textAt(record, 0, kShortName), wordIn(record, kExperienceHitPoints)});
                } else if (tag == makeTag("GOVT")) {
                    rules.governments.push_back(textAt(record, kGovernmentName, kLongName));
                } else if (tag == makeTag("ERAS")) {
                    rules.eras.push_back(textAt(record, 0, kLongName));
                } else if (tag == makeTag("RULE") && !ruleSeen) {
                    // A RULE record too short for the word leaves the default and lets a later one
                    // supply it. GAME differs: its first record settles the matter even when it
                    // yields no calendar.
                    if (const auto word = le::read32(record, CBIC::kRuleWordOffset)) {
                        rules.ruleWord = static_cast<std::int32_t>(*word);
                        rules.ruleWordOffset = recordAt + CBIC::kRuleWordOffset;
                        ruleSeen = true;
                    }
                } else if (tag == makeTag("GAME") && !gameSeen) {
                    gameSeen = true;
                    readCalendar(record, recordAt, rules);
                }
            }
            // An empty table still counts: it replaces the default count with 0, and an empty RACE
            // table sets hasRaceTable.
            if (tag == makeTag("TECH"))
                rules.techCount = count;
            else if (tag == makeTag("BLDG"))
                rules.bldgCount = count;
            else if (tag == makeTag("PRTO"))
                rules.prtoCount = count;
            else if (tag == makeTag("GOOD"))
                rules.goodCount = count;
            else if (tag == makeTag("RACE"))
                rules.hasRaceTable = true;
        }
    } catch (const WalkStopped& stopped) {
        // What was gathered so far is dropped, so a caller never sees half-filled rules.
        why = stopped.reason;
        return std::nullopt;
    }
    return rules;
}

} // namespace marrow::later
