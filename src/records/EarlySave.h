#pragma once
// A save of the early generation read into section records and a few loose values: the
// scan that reads them from the file image, the writer that puts them back in the file's
// fixed order, and the operations on them (the calendar, the exchange of player slots).

#include "SaveContent.h"
#include "records/CCITYGROUP.h"
#include "records/CGAME.h"
#include "records/CHIST.h"
#include "records/CLEAD.h"
#include "rules/CBIC_.h"
#include "rules/GameInstall.h"
#include "savefile/ByteReader.h"
#include "savefile/SectionList.h"
#include "savefile/SectionRecords.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace marrow {

class MessageSink;

// What a load could not keep: bytes no record or loose value took, and records that were
// discarded after a failed load.
struct LoadLoss {
    std::uint64_t droppedBytes = 0;
    std::uint64_t discardedRecords = 0;
};

class EarlySave final : public SaveContent {
public:
    static constexpr std::int32_t kLeadSlotCount = 32;
    static constexpr std::size_t kPalvPrefixWordCount = 64;

    EarlySave();
    ~EarlySave() override;
    EarlySave(const EarlySave&) = delete;
    EarlySave& operator=(const EarlySave&) = delete;

    // --- Fields, in the order of the file they come from -------------------------------
    std::array<std::uint8_t, 10> FileHeader{};
    std::uint8_t FormatVersion = 0;
    std::int32_t TechCount = 0;
    std::int32_t BldgCount = 0;
    std::int32_t PrtoCount = 0;
    std::int32_t GoodCount = 0;
    std::int32_t LeadSlotCount = kLeadSlotCount;
    std::int32_t RuleWord = 0;
    std::int32_t ContCount = 0;
    std::int32_t StartYear = 0;
    std::int32_t RetirementYear = 0;
    std::vector<std::uint32_t> PalvPrefixWords;
    std::vector<std::uint32_t> GoodWords;

    CBIC_ Bic;
    CGAME Game;
    CCNSL Cnsl;
    CHIST Hist;
    CTUTR Tutr;
    CFAXX Faxx;
    CRPLS Rpls;
    std::vector<std::unique_ptr<CLEAD>> LeadSlots;
    // The plain records view their bytes in the kept image until edited; copies of them
    // are valid only while the image is kept.
    SectionList<CWRLD> WrldList;
    SectionList<CTILE> TileList;
    SectionList<CCONT> ContList;
    SectionList<CUNIT> UnitList;
    std::vector<CCITYGROUP> CityList;
    SectionList<CCLNY> ClnyList;
    SectionList<CPALV> PalvList;

    // Scans image, whose 10-byte header was checked, into the records; they view their
    // bytes in it, so it must outlive them. finder locates the game's folder for a
    // header-only rules block (empty: the default lookup); givenRules, a rules file the
    // user gave, stands in for the game's when set.
    [[nodiscard]] LoadLoss Read(Image image, MessageSink& sink, const InstallFolderFinder& finder,
                                const std::vector<std::uint8_t>* givenRules = nullptr);
    // Writes the header, every record and the loose values in the file's fixed order.
    // Throws FileError from the output.
    void WriteSaveFile(Output& out) const;

    // Exchanges two player slots and every owner field, mask and per-player entry that
    // names them. No-op for a slot with itself; false (nothing changed) for a slot
    // outside 0..31 or one that holds no record.
    bool ExchangePlayerSlots(int a, int b);

    // The LEAD record in a slot; nullptr for an empty slot or one outside the table.
    [[nodiscard]] CLEAD* LeadInSlot(std::int32_t slot) noexcept;
    [[nodiscard]] const CLEAD* LeadInSlot(std::int32_t slot) const noexcept;
    [[nodiscard]] int LeadCount() const;

    // Whether the good words have their place: GAME announces CONT sections and at least
    // that many were loaded. Otherwise they cannot be found again and are kept as zeros.
    [[nodiscard]] bool GoodWordsPlaced() const noexcept
    {
        return ContCount > 0 && ContList.size() >= static_cast<std::size_t>(ContCount) && GoodCount > 0;
    }

    // --- SaveContent --------------------------------------------------------------------
    [[nodiscard]] Generation generation() const noexcept override { return Generation::Early; }
    [[nodiscard]] bool readOnly() const noexcept override { return false; }
    [[nodiscard]] std::string readOnlyReason() const override { return {}; }
    void write(Output& out) const override { WriteSaveFile(out); }
    [[nodiscard]] std::int32_t currentTurn() const override { return Game.GetCurrentTurn(); }
    // GAME keeps the year of the turn itself.
    [[nodiscard]] std::int32_t currentYear() const override { return Game.GetCurrentYear(); }
    [[nodiscard]] std::int32_t yearOfTurn(std::int32_t turn) const override;
    [[nodiscard]] std::int32_t turnOfYear(std::int32_t year) const override;
    [[nodiscard]] CalendarSource calendarSource() const noexcept override { return CalendarSource::Save; }
    [[nodiscard]] TurnRange retirementTurnRange() const noexcept override;
    [[nodiscard]] std::int32_t retirementTurn() const override { return turnOfYear(RetirementYear); }
    [[nodiscard]] std::int32_t retirementYear() const override { return RetirementYear; }
    [[nodiscard]] std::string retirementTurnLockedReason() const override { return {}; }
    [[nodiscard]] std::optional<ContentChange> setRetirementTurn(std::int32_t turn, bool always) override;
    [[nodiscard]] std::uint32_t victoryFlags() const override { return Game.GetVictoryFlags(); }
    [[nodiscard]] std::optional<ContentChange> setVictoryCondition(std::uint32_t bit, bool on) override;
    [[nodiscard]] std::uint32_t seed() const override { return Game.GetRandomSeed(); }
    [[nodiscard]] std::optional<ContentChange> setSeed(std::uint32_t seed) override;
    [[nodiscard]] bool supportsMulti() const noexcept override { return true; }
    [[nodiscard]] bool multi() const override { return Game.IsMulti(); }
    [[nodiscard]] std::optional<ContentChange> setMulti(bool on) override;
    [[nodiscard]] std::vector<CivSlot> civilisations() const override;
    [[nodiscard]] bool hasCivilisation(std::int32_t slot) const noexcept override { return LeadInSlot(slot) != nullptr; }
    [[nodiscard]] std::int32_t treasury(std::int32_t slot) const override;
    [[nodiscard]] std::optional<ContentChange> setTreasury(std::int32_t slot, std::int32_t gold) override;
    // The second live record's: the form takes it as the human player's.
    [[nodiscard]] std::int32_t humanSlot() const noexcept override;
    [[nodiscard]] bool supportsPlayerChoice() const noexcept override { return true; }
    [[nodiscard]] std::optional<ContentChange> exchangePlayerSlots(std::int32_t a, std::int32_t b) override;
    [[nodiscard]] const std::vector<std::string>* raceNames() const noexcept override;
    [[nodiscard]] NameEncoding guessedRaceNameEncoding() const noexcept override;

private:
    // Takes the loose words before the PALV at cursor; returns where the bytes it took begin.
    [[nodiscard]] std::size_t readPalvPrefix(Image image, std::size_t cursor, std::size_t takenEnd);
    [[nodiscard]] bool sameRulesCounts(const CBIC_& rules) const;
};

} // namespace marrow
