#pragma once
// A later-generation save held as its file image. The image is kept whole and written
// back as it is; an edit patches exactly the bytes of the fields it changes, so every
// byte Marrow does not understand is carried through. A save Marrow does not fully know
// is read-only: what could be read is shown, nothing is written. That is a save whose
// walk did not reach the end of the file, one of a sub-version whose layout Marrow has
// not confirmed, one whose rules block is not marked as a save's, and one stored
// compressed with bytes after the compressed stream.

#include "LaterLayout.h"
#include "records/CityRecord.h"
#include "records/GameRecord.h"
#include "records/MapSquare.h"
#include "records/PlayerRecord.h"
#include "records/UnitRecord.h"
#include "RulesChoice.h"
#include "rules/GameInstall.h"
#include "rules/NameEncoding.h"
#include "savefile/BytePatch.h"
#include "savefile/GameLimits.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marrow::later {

class LaterSave {
public:
    static constexpr std::int32_t kMinimumEndTurn = kLaterEndTurnMinimum;
    static constexpr std::int32_t kMaximumEndTurn = kLaterEndTurnMaximum;
    // Victory conditions that may be edited: bits 0-4. Other bits of the word change the
    // size of HIST records or mark the rules version and are never touched.
    static constexpr std::uint32_t kVictoryConditionBits = marrow::kVictoryConditionBits;

    // The sub-versions whose layout the format is known by and real saves confirm. 9
    // differs from 10 in none of the layout's gates (2, 4, 6, 7, 8 and 9 decide alike).
    [[nodiscard]] static bool isKnownSubVersion(std::uint32_t subVersion) noexcept
    {
        return subVersion >= 8 && subVersion <= 10;
    }

    // Walks image, which keeper keeps alive; edits patch it in place. When the save's rules
    // block has no races, givenRules (a file the user gave), else the rules file in the
    // game's folder that finder locates, names it if it fits (see RulesChoice).
    // bytesAfterStream: bytes the file held after the compressed stream image came from.
    LaterSave(std::shared_ptr<void> keeper, std::span<std::uint8_t> image, const InstallFolderFinder& finder,
              std::size_t bytesAfterStream = 0, std::shared_ptr<const RulesFile> givenRules = {});

    [[nodiscard]] std::span<const std::uint8_t> image() const noexcept { return image_; }
    [[nodiscard]] const Layout& layout() const noexcept { return layout_; }
    [[nodiscard]] bool readOnly() const noexcept { return readOnlyReason_.has_value(); }
    // Why it is read-only: the first of what Marrow does not know about it.
    [[nodiscard]] const std::optional<ReadOnlyReason>& readOnlyReason() const noexcept { return readOnlyReason_; }

    // The most bytes one edit stores: the end turn's two words.
    static constexpr std::size_t kMaxPatchedBytes = 8;
    // While a recorder is set, every edit adds the bytes it changes to it; null stops.
    // The recorder must have room for kMaxPatchedBytes more patches, so that an edit
    // never allocates (nor fails) halfway.
    void setPatchRecorder(BytePatches* recorder) noexcept { recorder_ = recorder; }
    // Stores planned values (every copy of a fact of the game) and returns the bytes changed.
    [[nodiscard]] BytePatches store(const std::vector<ImageStore>& stores) { return storeAll(image_, stores); }
    // Puts recorded patches back (forward) or takes them back.
    void applyPatches(const BytePatches& patches, bool forward) noexcept { marrow::applyPatches(image_, patches, forward); }

    // --- Records, as far as the walk reached --------------------------------------------
    [[nodiscard]] std::optional<GameRecord> game() const noexcept;
    [[nodiscard]] std::optional<GameArrays> gameArrays() const noexcept;
    [[nodiscard]] std::optional<PlayerRecord> player(std::int32_t slot) const noexcept;
    [[nodiscard]] std::size_t cityCount() const noexcept { return layout_.cities.size(); }
    [[nodiscard]] CityRecord city(std::size_t index) const noexcept;
    [[nodiscard]] std::size_t unitCount() const noexcept { return layout_.units.size(); }
    [[nodiscard]] UnitRecord unit(std::size_t index) const noexcept;
    // Square k of the map in file order; the map must have been walked.
    [[nodiscard]] MapSquare square(std::size_t k) const noexcept { return MapSquare(image_, layout_.map->tiles[k]); }

    // --- GAME (0 where the walk did not reach it) --------------------------------------
    [[nodiscard]] std::int32_t currentTurn() const noexcept;
    [[nodiscard]] std::int32_t yearOfTurn(std::int32_t turn) const noexcept;
    [[nodiscard]] std::int32_t startYear() const noexcept { return calendar().startYear; }
    [[nodiscard]] std::int32_t endTurn() const noexcept;
    // The end turn is kept twice, in GAME and as the rules block's turn limit, and changes
    // in both or in neither: false when the second copy could not be located.
    [[nodiscard]] bool endTurnEditable() const noexcept;
    // false (nothing changed): outside 1..1000, no GAME, or not editable.
    bool setEndTurn(std::int32_t turn) noexcept;
    // Whether the years come from the save's own calendar (else the game's default one).
    [[nodiscard]] bool hasOwnCalendar() const noexcept { return layout_.rules && layout_.rules->turnLimitOffset; }
    [[nodiscard]] std::uint32_t flags() const noexcept;
    // Takes bits 0-4 from conditions; every other bit stays as it is.
    void setVictoryConditions(std::uint32_t conditions) noexcept;
    [[nodiscard]] std::uint32_t seed() const noexcept;
    void setSeed(std::uint32_t seed) noexcept;
    [[nodiscard]] std::uint32_t inPlayMask() const noexcept;
    // The lowest slot of the human mask; -1 when it is empty.
    [[nodiscard]] std::int32_t humanSlot() const noexcept;

    // --- LEAD records -----------------------------------------------------------------
    [[nodiscard]] bool hasLead(std::int32_t slot) const noexcept;
    [[nodiscard]] std::int32_t playerNumber(std::int32_t slot) const noexcept;
    [[nodiscard]] std::int32_t raceIndex(std::int32_t slot) const noexcept;  // -1: unused slot
    [[nodiscard]] bool inPlay(std::int32_t slot) const noexcept;
    // The gold: the sum of two words, wrapping at 32 bits.
    [[nodiscard]] std::int32_t treasury(std::int32_t slot) const noexcept;
    // Sets the second word so that the sum is gold; the first stays as it is.
    bool setTreasury(std::int32_t slot, std::int32_t gold) noexcept;

    // --- Rules ------------------------------------------------------------------------
    // The rules block's counts (defaults where it has none); nullptr before the walk
    // reached it.
    [[nodiscard]] const RulesBlock* rules() const noexcept { return layout_.rules ? &*layout_.rules : nullptr; }
    // The rules in force for names and facts: the save's own block when it has races,
    // else a given or the game's rules file that fits the save; nullptr when none does.
    [[nodiscard]] const RulesBlock* gameRules() const noexcept;
    [[nodiscard]] const RulesChoice& rulesChoice() const noexcept { return rulesChoice_; }
    // A rules file the user gave after the save was opened (nullptr forgets it); it
    // outranks the game folder's. Returns why it does not name this save; empty when it
    // does or when the save's own rules do. Names change; no byte of the save does.
    std::string giveRulesFile(std::shared_ptr<const RulesFile> file);
    // Race names of the rules in force; nullptr when none.
    [[nodiscard]] const std::vector<std::string>* raceNames() const noexcept;
    [[nodiscard]] NameEncoding raceNameEncoding() const noexcept { return nameEncoding_; }
    // Resource names (raw bytes, in the race names' code page) of the rules in force;
    // nullptr when they have no GOOD table.
    [[nodiscard]] const std::vector<std::string>* goodNames() const noexcept;

private:
    [[nodiscard]] const Calendar& calendar() const noexcept;
    void storeAt(std::size_t at, std::uint32_t value) noexcept;

    std::shared_ptr<void> keeper_;
    std::span<std::uint8_t> image_;
    Layout layout_;
    std::optional<ReadOnlyReason> readOnlyReason_;
    RulesChoice rulesChoice_;
    NameEncoding nameEncoding_ = NameEncoding::Windows1252;
    BytePatches* recorder_ = nullptr;
};

} // namespace marrow::later
