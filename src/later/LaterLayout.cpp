/*
 * Finds where each piece of a later-generation save lies by stepping one cursor from the first
 * byte to the last. walkSave runs a SaveWalk that fills the Layout as it goes, so a walk that
 * stops early still leaves the places found up to then. Order matters: the rules block and the
 * GAME section come first, and their counts size the unframed pieces that follow. A piece that
 * does not fit is reported by throwing WalkStopped, which walkSave turns into the layout's stop
 * reason.
 */
#include "LaterLayout.h"

#include "WalkCursor.h"
#include "records/GameRecord.h"
#include "records/MapSquare.h"
#include "records/PlayerRecord.h"
#include "records/UnitRecord.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace marrow::later {

namespace {

// The word at byte 10 ends at byte 14, just where the short header ends, so it can be read before
// the header's size is known.
constexpr std::size_t kSubVersionOffset = 10;
constexpr std::size_t kFullHeaderSize = 30;
constexpr std::size_t kShortHeaderSize = 14;  // no identifier below sub-version 7

std::size_t headerSizeFor(std::uint32_t subVersion) noexcept
{
    return subVersion >= 7 ? kFullHeaderSize : kShortHeaderSize;
}

// Player-block version (LEAD +5524) -> words at the end of a LEAD group.
constexpr std::array<std::uint32_t, 5> kLeadTailWords = {0, 4, 6, 8, 9};

// Good for one run over one image. It keeps a view of the image and a reference to the layout, so
// both must outlive it.
class SaveWalk {
public:
    SaveWalk(std::span<const std::uint8_t> image, Layout& layout) : image_(image), cursor_(image), layout_(layout) {}

    void run();
    // The sections met, by tag, as far as the walk went.
    void countsInto(std::map<std::string, int>& sections) const;

private:
    // A plain section of the expected tag: returns the body's file offset.
    std::size_t plain(std::uint32_t tag, std::size_t minimumBody = 0);
    std::span<const std::uint8_t> body(std::size_t at, std::size_t length) const { return image_.subspan(at, length); }
    // Checks no bounds: the caller must already know that four bytes lie at this offset.
    std::uint32_t word(std::size_t at) const { return le::load32(image_.data() + at); }
    void slotLists(const char* what);
    void mapBlock();
    void playerBlock();
    void unitGroups(std::uint32_t count);
    void cityGroups(std::uint32_t count);
    void history(std::uint32_t flags);
    void replays();

    std::span<const std::uint8_t> image_;
    WalkCursor cursor_;
    Layout& layout_;
    // Points into layout_.rules and is null until run has walked the rules block; mapBlock and
    // playerBlock rely on it.
    const RulesBlock* rules_ = nullptr;
    std::uint32_t continents_ = 0;
    std::map<std::uint32_t, int> counts_;  // sections met, by tag as a word
};

// A frame is a tag word and a length word, then the body. A frame at 100 with length 12 returns
// 108 and leaves the cursor at 120. The section is counted only once its whole body is passed.
std::size_t SaveWalk::plain(std::uint32_t tag, std::size_t minimumBody)
{
    // Once per section of the file: words are read straight from the image once their
    // bytes are known to be there, and the piece is named only when the walk stops.
    const std::size_t at = cursor_.offset();
    const auto piece = [tag] { return "a " + tagText(tag) + " section"; };
    if (cursor_.remaining() < 8)
        cursor_.endsInside(piece());
    if (const std::uint32_t found = word(at); found != tag)
        WalkCursor::unexpected(at, piece(), tagText(found));
    const std::uint32_t length = word(at + 4);
    // This lets callers read words within minimumBody without a check of their own; sections
    // walked without a minimum give no such promise.
    if (length < minimumBody)
        WalkCursor::valueNotFollowed(at + 4, "the length of " + piece(), length);
    cursor_.skip(8, 1, "a section frame");
    const std::size_t bodyAt = cursor_.offset();
    cursor_.skipNamed(length, 1, piece);
    ++counts_[tag];
    return bodyAt;
}

void SaveWalk::countsInto(std::map<std::string, int>& sections) const
{
    for (const auto& [tag, n] : counts_)
        sections[tagText(tag)] += n;
}

void SaveWalk::slotLists(const char* what)
{
    // Each slot has a count word and then that many 12-byte entries, so a count of 3 takes 40
    // bytes.
    for (std::size_t p = 0; p < kSlotCount; ++p)
        cursor_.skip(cursor_.u32(what), 12, what);
}

void SaveWalk::mapBlock()
{
    (void)plain(makeTag("WRLD"));
    const std::size_t dimensions = plain(makeTag("WRLD"), WorldDimensions::kMinimumBody);
    (void)plain(makeTag("WRLD"));
    const auto width = static_cast<std::int32_t>(word(dimensions + WorldDimensions::kWidth));
    const auto height = static_cast<std::int32_t>(word(dimensions + WorldDimensions::kHeight));
    // A negative size would turn into a huge number in the 64-bit product below, so it stops the
    // walk here.
    if (width < 0)
        WalkCursor::valueNotFollowed(dimensions + WorldDimensions::kWidth, "the map's width", width);
    if (height < 0)
        WalkCursor::valueNotFollowed(dimensions + WorldDimensions::kHeight, "the map's height", height);
    // Only half of width times height are squares: a 100 by 100 map has 5000, and so 20000 TILE
    // sections.
    const std::uint64_t squares = std::uint64_t(width) * std::uint64_t(height) / 2;
    // Four frames of at least 8 bytes each per square.
    cursor_.require(squares, 32, "the map's squares");
    MapPlaces places{width, height, {}};
    // Reserved only after the room check, so a damaged size cannot ask for memory out of
    // proportion to the file.
    places.tiles.reserve(static_cast<std::size_t>(squares));
    for (std::uint64_t k = 0; k < squares; ++k) {
        auto& square = places.tiles.emplace_back();
        for (std::size_t& tile : square)
            tile = plain(makeTag("TILE"));
    }
    cursor_.require(continents_, 8, "the continents");
    for (std::uint32_t k = 0; k < continents_; ++k)
        (void)plain(makeTag("CONT"));
    cursor_.skip(static_cast<std::uint32_t>(rules_->goodCount), 4, "the resource counts");
    // Stored last, so that a walk stopping inside the block leaves no half-filled map.
    layout_.map = std::move(places);
}

void SaveWalk::playerBlock()
{
    const auto b = std::uint64_t(static_cast<std::uint32_t>(rules_->bldgCount));
    const auto u = std::uint64_t(static_cast<std::uint32_t>(rules_->prtoCount));
    const auto r = std::uint64_t(static_cast<std::uint32_t>(rules_->ruleWord));
    const auto g = std::uint64_t(static_cast<std::uint32_t>(rules_->goodCount));
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const std::size_t leadBody = plain(makeTag("LEAD"), PlayerRecord::kMinimumBody);
        layout_.leadBodies[slot] = leadBody;
        // A view of the minimum body alone, which plain has shown to be there; it is enough for
        // the three fields that steer the rest of the group.
        const PlayerRecord lead(RecordBytes(image_, leadBody, PlayerRecord::kMinimumBody), {}, 0, 0);
        slotLists("a LEAD list");
        // Only a slot in use has this block. It has no frame, so its size comes from the rules
        // counts, and a wrong size would misplace everything after it.
        if (lead.inUse()) {
            layout_.leadInUseBlocks[slot] = cursor_.offset();
            cursor_.skip(PlayerRecord::inUseBlockSize(b, u, r, g), 1, "a LEAD in-use block");
        }
        // Five arrays of 4-byte words share one length, so a length of 10 takes 200 bytes.
        cursor_.skip(lead.fiveArrayLength(), 20, "the five LEAD arrays");
        (void)plain(makeTag("CULT"));
        (void)plain(makeTag("ESPN"));
        (void)plain(makeTag("ESPN"));
        cursor_.skip(cursor_.u32("a LEAD counted list"), 4, "a LEAD counted list");
        if (layout_.subVersion > 2)
            slotLists("a LEAD list");
        if (layout_.subVersion >= 6)
            slotLists("a LEAD list");
        const std::uint32_t version = lead.blockVersion();
        // The version indexes the table, so it is checked first. Version 3 has 8 closing words,
        // which is 32 bytes.
        if (version >= kLeadTailWords.size())
            WalkCursor::valueNotFollowed(leadBody + PlayerRecord::kBlockVersion, "the player-block version of a LEAD section", version);
        cursor_.skip(kLeadTailWords[version], 4, "a LEAD group");
    }
}

void SaveWalk::unitGroups(std::uint32_t count)
{
    // Checked before the reserve, so that a damaged count stops the walk instead of asking for a
    // huge allocation.
    cursor_.require(count, 16, "the units' data");
    layout_.units.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::size_t unit = plain(makeTag("UNIT"), UnitRecord::kIdleGate + 4);
        layout_.units.push_back(unit);
        if (UnitRecord(RecordBytes::section(image_, unit)).hasIdleList()) {
            const std::size_t idle = plain(makeTag("IDLS"), 8);
            // The second word of the IDLS body counts the 4-byte entries that follow the section;
            // 3 entries take 12 bytes.
            cursor_.skip(word(idle + 4), 4, "a unit's idle list");
        }
    }
}

// Several sections of a group share the CITY tag and are told apart only by position, so these
// calls must keep the file's order.
void SaveWalk::cityGroups(std::uint32_t count)
{
    const std::uint32_t city = makeTag("CITY");
    cursor_.require(count, 8, "the cities' data");
    for (std::uint32_t k = 0; k < count; ++k) {
        CityPlaces places;
        places.record = plain(city);
        (void)plain(city);
        (void)plain(city);
        places.culture = plain(city);
        places.name = plain(city);
        places.population = plain(makeTag("POPD"), 8);
        const std::uint32_t citizens = word(places.population + CityRecord::kSize);
        cursor_.require(citizens, 8, "a city's citizens");
        for (std::uint32_t c = 0; c < citizens; ++c)
            (void)plain(makeTag("CTZN"));
        const std::size_t buildings = plain(makeTag("BINF"), 4);
        // The entries follow BINF without a frame, so their start is noted before the cursor moves
        // past them.
        places.buildingEntries = cursor_.offset();
        cursor_.skip(word(buildings), CityRecord::kBuildingEntrySize, "a city's building entries");
        places.buildingBits = plain(makeTag("BITM"));
        if (layout_.subVersion >= 4)
            (void)plain(makeTag("DATE"));
        const std::uint32_t version = word(plain(city, 8) + CityRecord::kGroupVersion);
        // The parts add up by version: 2 brings the counted CITY sections, 3 also the two CTPG
        // sections, and 4 one more CITY.
        if (version >= 2) {
            const std::uint32_t entries = word(plain(city, 4));
            cursor_.require(entries, 8, "a city's entries");
            for (std::uint32_t j = 0; j < entries; ++j)
                (void)plain(city);
        }
        if (version >= 3) {
            (void)plain(makeTag("CTPG"));
            (void)plain(makeTag("CTPG"));
        }
        if (version >= 4)
            (void)plain(city);
        // Added only when the whole group is walked, so each listed city has all its places.
        layout_.cities.push_back(places);
    }
}

// HIST has no length word: its count follows the tag at once, so plain cannot read it.
void SaveWalk::history(std::uint32_t flags)
{
    // These victory rules give every turn a fifth array.
    constexpr std::uint32_t kFifthArrayFlags = 0x26000;
    // Any one of the flag bits is enough for the fifth array.
    const std::uint64_t arrays = (flags & kFifthArrayFlags) != 0 ? 5 : 4;
    const std::size_t at = cursor_.offset();
    if (const std::uint32_t tag = cursor_.u32("the HIST section"); tag != makeTag("HIST"))
        WalkCursor::unexpected(at, "the HIST section", tagText(tag));
    layout_.hist = at;
    ++counts_[makeTag("HIST")];
    const std::uint32_t turns = cursor_.u32("the HIST count");
    (void)cursor_.u32("the HIST mask");
    cursor_.require(turns, 12, "the HIST turns");
    for (std::uint32_t t = 0; t < turns; ++t) {
        cursor_.skip(2, 4, "a HIST turn");
        // The count is the length of each array: with 2 and five arrays, 40 bytes follow, and the
        // whole turn takes 52.
        cursor_.skip(cursor_.u32("a HIST turn"), 4 * arrays, "a HIST turn");
    }
}

void SaveWalk::replays()
{
    const std::size_t at = cursor_.offset();
    if (const std::uint32_t tag = cursor_.u32("the RPLS section"); tag != makeTag("RPLS"))
        WalkCursor::unexpected(at, "the RPLS section", tagText(tag));
    ++counts_[makeTag("RPLS")];
    const std::uint32_t turns = cursor_.u32("the RPLS count");
    cursor_.require(turns, 12, "the replay turns");
    for (std::uint32_t t = 0; t < turns; ++t) {
        (void)plain(makeTag("RPLT"));
        const std::uint32_t entries = cursor_.u32("a replay entry count");
        // The least an entry can take is an 8-byte frame and the zero byte that ends its text.
        cursor_.require(entries, 9, "the replay entries");
        for (std::uint32_t e = 0; e < entries; ++e) {
            (void)plain(makeTag("RPLE"));
            const auto rest = image_.subspan(cursor_.offset());
            const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
            if (nul == rest.end())
                cursor_.endsInside("a replay text");
            // The text has no length of its own, so the step includes its zero byte: three
            // characters take 4 bytes, an empty text 1.
            cursor_.skip(static_cast<std::uint64_t>(nul - rest.begin()) + 1, 1, "a replay text");
        }
    }
}

void SaveWalk::run()
{
    // The header is checked before any of it is read: a file may end anywhere in it.
    const auto headerEnds = [] { WalkCursor::stop({ReadOnlyReason::Kind::FileEnds, 0, "the header", {}, 0}); };
    if (image_.size() < kShortHeaderSize)
        headerEnds();
    layout_.subVersion = word(kSubVersionOffset);
    layout_.headerSize = headerSizeFor(layout_.subVersion);
    if (image_.size() < layout_.headerSize)
        headerEnds();
    cursor_.skip(layout_.headerSize, 1, "the header");
    const std::size_t bicAt = cursor_.offset();
    // With fewer than 8 bytes left the two words cannot be read, and the require below reports the
    // end of the file instead.
    if (cursor_.remaining() >= 8
        && (word(bicAt) != makeTag("BIC ") || word(bicAt + 4) != kBicBlockSize))
        WalkCursor::stop({ReadOnlyReason::Kind::HeaderNotFollowed, bicAt, "the \"BIC \" section", tagText(word(bicAt)),
                          layout_.subVersion});
    cursor_.require(8 + kBicBlockSize, 1, "the \"BIC \" section");
    layout_.headerFollowed = true;
    const std::size_t bicBlock = bicAt + 8;
    cursor_.skip(8 + kBicBlockSize, 1, "the \"BIC \" section");
    ++counts_[makeTag("BIC ")];

    layout_.rulesOffset = cursor_.offset();
    // The first word of the 524-byte block is the length of the rules block that follows it.
    layout_.rulesLength = word(bicBlock);
    const auto block = cursor_.bytes(layout_.rulesLength, "the rules block");
    ReadOnlyReason why;
    layout_.rules = walkRulesBlock(block, why);
    if (!layout_.rules) {
        // The rules walk counts from the start of its block. After a 30-byte header that block
        // starts at 562, so its offset 40 becomes 602 in the file.
        why.offset += layout_.rulesOffset;
        WalkCursor::stop(std::move(why));
    }
    rules_ = &*layout_.rules;
    // A negative count would size the player block as some billions of bytes.
    if (rules_->ruleWord < 0 && rules_->ruleWordOffset)
        WalkCursor::valueNotFollowed(layout_.rulesOffset + *rules_->ruleWordOffset, "the RULE word of the rules",
                                     rules_->ruleWord);

    const std::size_t gameBody = plain(makeTag("GAME"), GameRecord::kMinimumBody);
    layout_.gameBody = gameBody;
    const GameRecord game(RecordBytes::section(image_, gameBody));
    continents_ = game.continents();
    const auto t = std::uint64_t(static_cast<std::uint32_t>(rules_->techCount));
    const auto b = std::uint64_t(static_cast<std::uint32_t>(rules_->bldgCount));
    const auto u = std::uint64_t(static_cast<std::uint32_t>(rules_->prtoCount));
    // Bounds the continent count by the file's size before it goes into the arrays' size.
    cursor_.require(continents_, 4, "the GAME arrays");
    layout_.gameArrays = cursor_.offset();
    cursor_.skip(GameRecord::arraysSize(continents_, t, b, u), 1, "the GAME arrays");

    constexpr std::array<std::uint32_t, 5> kDates = {makeTag("DATE"), makeTag("PLGI"), makeTag("PLGI"), makeTag("DATE"), makeTag("DATE")};
    for (const std::uint32_t tag : kDates)
        (void)plain(tag);
    // Two words of unknown meaning, kept as they are.
    cursor_.skip(2, 4, "the loose words after DATE");
    (void)plain(makeTag("CNSL"));

    // Refused only here, so the layout of such a save still has its rules and GAME places.
    if (layout_.subVersion < 8)
        WalkCursor::valueNotFollowed(kSubVersionOffset, "the sub-version", layout_.subVersion);
    if (layout_.subVersion >= 9) {
        mapBlock();
        playerBlock();
    } else {
        // Only sub-version 8 comes this way.
        playerBlock();
        mapBlock();
    }
    unitGroups(game.unitGroups());
    cityGroups(game.cityGroups());
    const std::uint32_t colonies = game.colonies();
    cursor_.require(colonies, 8, "the colonies");
    for (std::uint32_t k = 0; k < colonies; ++k)
        layout_.colonies.push_back(plain(makeTag("CLNY")));
    cursor_.skip(layout_.subVersion >= 4 ? 256 : 264, 1, "the reserved bytes before PALV");
    for (std::size_t k = 0; k < kSlotCount; ++k)
        (void)plain(makeTag("PALV"));
    history(game.flags());
    (void)plain(makeTag("TUTR"));
    (void)plain(makeTag("FAXX"));
    replays();

    const std::uint32_t queued = cursor_.u32("the queue count");
    cursor_.require(queued, 4, "the queue");
    for (std::uint32_t k = 0; k < queued; ++k)
        cursor_.skip(cursor_.u32("a queue entry"), 1, "a queue entry");
    (void)plain(makeTag("PEER"));

    constexpr std::array<std::uint32_t, 4> kPoolTags = {makeTag("AIBS"), makeTag("VLOC"), makeTag("RADT"), makeTag("OUTP")};
    for (std::size_t pool = 0; pool < kPoolTags.size(); ++pool) {
        // The pool's index picks both the count in GAME and the tag, so the order of kPoolTags
        // must match.
        const std::uint32_t count = game.pool(pool);
        cursor_.require(count, 8, "a pool");
        for (std::uint32_t k = 0; k < count; ++k)
            (void)plain(kPoolTags[pool]);
    }
    if (!cursor_.atEnd())
        WalkCursor::stop({ReadOnlyReason::Kind::BytesAfterEnd, cursor_.offset(), "the last section", {},
                          static_cast<std::int64_t>(cursor_.remaining())});
}

} // namespace

bool isLaterGeneration(std::span<const std::uint8_t> image) noexcept
{
    // Five bytes are compared, the zero after the text included; byte 5 may hold anything. The
    // size test comes first because the reads reach up to byte 9.
    return image.size() >= kFormatVersionEnd && std::memcmp(image.data(), "CIV3", 5) == 0
        && le::load32(image.data() + 6) == kFormatVersion;
}

Layout walkSave(std::span<const std::uint8_t> image)
{
    Layout layout;
    SaveWalk walk(image, layout);
    try {
        walk.run();
        layout.complete = true;
    } catch (const WalkStopped& stopped) {
        layout.stop = stopped.reason;
    }
    // Outside the try, so that a stopped walk also reports the sections it met.
    walk.countsInto(layout.sections);
    return layout;
}

} // namespace marrow::later
