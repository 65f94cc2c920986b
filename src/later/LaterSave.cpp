/*
 * Serves a save's fields straight from its file image and patches edits into the same bytes. The
 * constructor walks the image once, settles whether the save is read-only and chooses the rules
 * that supply names. After that, getters build short-lived record views from the layout's offsets
 * and fall back to 0, -1 or nullopt where the walk found nothing. Setters look up a field's place
 * first and store through storeAt, which also feeds the patch recorder. They do not consult
 * readOnly(); that is left to the caller.
 */
#include "LaterSave.h"

#include "savefile/ByteOrder.h"

#include <algorithm>
#include <array>

namespace marrow::later {

namespace {

// Has static lifetime because calendar() returns a reference to it when the save has no rules
// block.
const Calendar kDefaultCalendar{};

// The first thing about a walked save that keeps Marrow from writing it, in this order:
// a header it cannot follow, a sub-version it does not know, rules not marked as a
// save's, where the walk stopped, bytes after the compressed stream.
std::optional<ReadOnlyReason> firstDoubt(const Layout& layout, std::size_t imageSize, std::size_t bytesAfterStream)
{
    // Relies on the walk setting stop whenever the header was not followed; an empty stop returned
    // here would make the save count as writable.
    if (!layout.headerFollowed)
        return layout.stop;
    // A walk through an unknown layout may well stop too; testing this first reports the
    // sub-version rather than the place where the walk gave up.
    if (!LaterSave::isKnownSubVersion(layout.subVersion))
        return ReadOnlyReason{ReadOnlyReason::Kind::SubVersionNotKnown, 10, "the sub-version", {}, layout.subVersion};
    if (layout.rules && layout.rules->marker != kSaveRulesMarker)
        return ReadOnlyReason{ReadOnlyReason::Kind::RulesMarkerNotKnown, layout.rulesOffset, "the rules block's marker",
                              layout.rules->marker, 0};
    if (layout.stop)
        return layout.stop;
    if (bytesAfterStream != 0)
        return ReadOnlyReason{ReadOnlyReason::Kind::BytesAfterStream, imageSize, "the save's compressed data", {},
                              static_cast<std::int64_t>(bytesAfterStream)};
    return std::nullopt;
}

} // namespace

// The initializers build on one another in the order the header declares the members: the walk
// needs image_, and the doubt needs layout_. The rules choice reads the save through *this, so it
// waits for the body.
LaterSave::LaterSave(std::shared_ptr<void> keeper, std::span<std::uint8_t> image, const InstallFolderFinder& finder,
                     std::size_t bytesAfterStream, std::shared_ptr<const RulesFile> givenRules)
    : keeper_(std::move(keeper))
    , image_(image)
    , layout_(walkSave(image_))
    , readOnlyReason_(firstDoubt(layout_, image_.size(), bytesAfterStream))
{
    // Only a RACE table makes the save's own rules count for names. A block with other tables but
    // no races still looks for a file, while its counts go on deciding the layout.
    const bool savesOwn = layout_.rules && layout_.rules->hasRaceTable;
    rulesChoice_ = RulesChoice(savesOwn, rulesNeeds(*this));
    // Refusals are dropped here, as a file that does not fit is no reason to fail opening the
    // save. An empty finder, or a folder without a rules file, merely leaves out the second offer.
    if (!savesOwn) {
        (void)rulesChoice_.offer(RulesOrigin::GivenFile, std::move(givenRules));
        // Read even when a given file names the save: it stands in once that is forgotten.
        if (const auto folder = finder ? finder() : std::nullopt)
            if (auto found = findRulesFile(*folder))
                (void)rulesChoice_.offer(RulesOrigin::GameFolder, std::make_shared<const RulesFile>(std::move(*found)));
    }
    // Comes last because raceNames() depends on the choice made above.
    if (const auto* names = raceNames())
        nameEncoding_ = detectNameEncoding(*names);
}

std::string LaterSave::giveRulesFile(std::shared_ptr<const RulesFile> file)
{
    std::string refusal = rulesChoice_.offer(RulesOrigin::GivenFile, std::move(file));
    // Detected again even after a refusal or a null file, since the rules in force may have
    // changed and the encoding must match the names now shown. Without race names it returns to
    // the initial Windows1252.
    const auto* names = raceNames();
    nameEncoding_ = names != nullptr ? detectNameEncoding(*names) : NameEncoding::Windows1252;
    return refusal;
}

// Comes from the save's own block even when a rules file supplies the names, so giving a file
// never shifts the years. A block without a readable calendar holds the defaults itself.
const Calendar& LaterSave::calendar() const noexcept
{
    return layout_.rules ? layout_.rules->calendar : kDefaultCalendar;
}

std::optional<GameRecord> LaterSave::game() const noexcept
{
    if (!layout_.gameBody)
        return std::nullopt;
    return GameRecord(RecordBytes::section(image_, *layout_.gameBody));
}

std::optional<GameArrays> LaterSave::gameArrays() const noexcept
{
    const auto record = game();
    if (!record || !layout_.gameArrays || !layout_.rules)
        return std::nullopt;
    // The counts come from the save's own block and not from gameRules(), because they must match
    // the ones the walk measured these arrays with.
    const auto techs = static_cast<std::uint32_t>(layout_.rules->techCount);
    const auto buildings = static_cast<std::uint32_t>(layout_.rules->bldgCount);
    const auto unitTypes = static_cast<std::uint32_t>(layout_.rules->prtoCount);
    const std::uint32_t continents = record->continents();
    // The walk stepped over exactly these bytes.
    const auto size = static_cast<std::size_t>(GameRecord::arraysSize(continents, techs, buildings, unitTypes));
    return GameArrays(RecordBytes(image_, *layout_.gameArrays, size), continents, techs, buildings);
}

std::optional<PlayerRecord> LaterSave::player(std::int32_t slot) const noexcept
{
    // Negative slots are turned away before the cast, which would make them huge indices.
    if (slot < 0 || static_cast<std::size_t>(slot) >= kSlotCount)
        return std::nullopt;
    const auto index = static_cast<std::size_t>(slot);
    if (!layout_.leadBodies[index])
        return std::nullopt;
    const auto buildings = layout_.rules ? static_cast<std::uint32_t>(layout_.rules->bldgCount) : 0u;
    const auto unitTypes = layout_.rules ? static_cast<std::uint32_t>(layout_.rules->prtoCount) : 0u;
    // Stays empty when the walk found no such block or there are no rules to size it by; the
    // player's body can be read all the same.
    RecordBytes inUse;
    if (layout_.leadInUseBlocks[index] && layout_.rules) {
        const RulesBlock& rules = *layout_.rules;
        const auto size = PlayerRecord::inUseBlockSize(buildings, unitTypes, static_cast<std::uint32_t>(rules.ruleWord),
                                                       static_cast<std::uint32_t>(rules.goodCount));
        inUse = RecordBytes(image_, *layout_.leadInUseBlocks[index], static_cast<std::size_t>(size));
    }
    return PlayerRecord(RecordBytes::section(image_, *layout_.leadBodies[index]), inUse, buildings, unitTypes);
}

// index must be below cityCount(), as nothing here checks it. Without rules the building count
// passed on is 0.
CityRecord LaterSave::city(std::size_t index) const noexcept
{
    const auto buildings = layout_.rules ? static_cast<std::uint32_t>(layout_.rules->bldgCount) : 0u;
    return CityRecord(image_, layout_.cities[index], buildings);
}

// index must be below unitCount(); it is not checked.
UnitRecord LaterSave::unit(std::size_t index) const noexcept
{
    return UnitRecord(RecordBytes::section(image_, layout_.units[index]));
}

// Writes four bytes at an image offset without a bounds check, so at must come from a place the
// walk located.
void LaterSave::storeAt(std::size_t at, std::uint32_t value) noexcept
{
    std::array<std::uint8_t, 4> old{};
    // The old bytes are copied before the store overwrites them; the span given to the recorder
    // afterwards shows the new ones.
    std::copy_n(image_.data() + at, old.size(), old.begin());
    le::store32(image_.data() + at, value);
    // The recorder has room for every byte an edit stores (see kMaxPatchedBytes).
    if (recorder_ != nullptr)
        recordPatch(*recorder_, at, old, image_.subspan(at, old.size()));
}

std::int32_t LaterSave::currentTurn() const noexcept
{
    const auto record = game();
    return record ? record->currentTurn() : 0;
}

std::int32_t LaterSave::yearOfTurn(std::int32_t turn) const noexcept
{
    return calendar().yearOfTurn(turn);
}

std::int32_t LaterSave::endTurn() const noexcept
{
    const auto record = game();
    return record ? record->endTurn() : 0;
}

bool LaterSave::endTurnEditable() const noexcept
{
    const auto record = game();
    return record && record->body().place(GameRecord::kEndTurn) && layout_.rules && layout_.rules->turnLimitOffset;
}

bool LaterSave::setEndTurn(std::int32_t turn) noexcept
{
    if (!endTurnEditable() || turn < kMinimumEndTurn || turn > kMaximumEndTurn)
        return false;
    // Both optionals are dereferenced untested because endTurnEditable() has just vouched for
    // them. The first place is already an image offset, while the turn limit counts from the start
    // of the rules block: a block at 600 with its limit at 900 is patched at 1500.
    storeAt(*game()->body().place(GameRecord::kEndTurn), static_cast<std::uint32_t>(turn));
    storeAt(layout_.rulesOffset + *layout_.rules->turnLimitOffset, static_cast<std::uint32_t>(turn));
    return true;
}

std::uint32_t LaterSave::flags() const noexcept
{
    const auto record = game();
    return record ? record->flags() : 0;
}

void LaterSave::setVictoryConditions(std::uint32_t conditions) noexcept
{
    const auto record = game();
    // Merges under the mask: with bits 0-4 editable, a stored 0x1F03 and conditions 0xE4 give
    // 0x1F04. Without a GAME record nothing is stored.
    if (const auto field = record ? record->body().place(GameRecord::kFlags) : std::nullopt)
        storeAt(*field, (record->flags() & ~kVictoryConditionBits) | (conditions & kVictoryConditionBits));
}

std::uint32_t LaterSave::seed() const noexcept
{
    const auto record = game();
    return record ? record->seed() : 0;
}

void LaterSave::setSeed(std::uint32_t seed) noexcept
{
    const auto record = game();
    if (const auto field = record ? record->body().place(GameRecord::kSeed) : std::nullopt)
        storeAt(*field, seed);
}

std::uint32_t LaterSave::inPlayMask() const noexcept
{
    const auto record = game();
    return record ? record->inPlayMask() : 0;
}

std::int32_t LaterSave::humanSlot() const noexcept
{
    const auto record = game();
    const std::uint32_t mask = record ? record->humanMask() : 0;
    // Scans upwards, so the lowest set bit wins: a mask of 0x0A gives slot 1.
    for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(kSlotCount); ++slot)
        if ((mask >> slot) & 1u)
            return slot;
    return -1;
}

bool LaterSave::hasLead(std::int32_t slot) const noexcept
{
    return player(slot).has_value();
}

std::int32_t LaterSave::playerNumber(std::int32_t slot) const noexcept
{
    const auto record = player(slot);
    return record ? record->slot() : 0;
}

// An absent record gives -1 rather than 0, since 0 is the index of the first race.
std::int32_t LaterSave::raceIndex(std::int32_t slot) const noexcept
{
    const auto record = player(slot);
    return record ? record->race() : -1;
}

bool LaterSave::inPlay(std::int32_t slot) const noexcept
{
    // The range tests must stay ahead of the shift, which is undefined for a negative amount.
    return slot >= 0 && slot < static_cast<std::int32_t>(kSlotCount) && ((inPlayMask() >> slot) & 1u) != 0;
}

std::int32_t LaterSave::treasury(std::int32_t slot) const noexcept
{
    const auto record = player(slot);
    return record ? treasuryOf(record->treasuryBase(), record->treasuryGold()) : 0;
}

bool LaterSave::setTreasury(std::int32_t slot, std::int32_t gold) noexcept
{
    const auto record = player(slot);
    const auto field = record ? record->body().place(PlayerRecord::kTreasuryGold) : std::nullopt;
    if (!field)
        return false;
    // The second word is the difference modulo 2^32: a first word of 100 and a wanted 30 gold
    // store 0xFFFFFFBA, which is -70.
    storeAt(*field, treasurySecondWord(gold, record->treasuryBase()));
    return true;
}

// The pointer is borrowed from the layout or the chosen file. Fetch it again after
// giveRulesFile(), which may put another file in force; the same goes for raceNames() and
// goodNames().
const RulesBlock* LaterSave::gameRules() const noexcept
{
    if (rulesChoice_.origin() == RulesOrigin::Save)
        return rules();
    const RulesFile* file = rulesChoice_.file();
    // Takes for granted that a chosen file holds a walked block.
    return file != nullptr ? &*file->rules : nullptr;
}

const std::vector<std::string>* LaterSave::raceNames() const noexcept
{
    const RulesBlock* inForce = gameRules();
    return inForce != nullptr && inForce->hasRaceTable ? &inForce->raceNames : nullptr;
}

const std::vector<std::string>* LaterSave::goodNames() const noexcept
{
    const RulesBlock* inForce = gameRules();
    // Tests for names rather than for a table, so an empty GOOD table counts as none, whereas
    // raceNames() returns an empty list for an empty RACE table.
    return inForce != nullptr && !inForce->goodNames.empty() ? &inForce->goodNames : nullptr;
}

} // namespace marrow::later
