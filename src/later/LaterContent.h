#pragma once
// A save of the later generation as the document's content: its walked, kept image
// (LaterSave), edited by patching exactly the bytes of the fields that change. Every
// change records those bytes, so that taking it back restores the image exactly.

#include "LaterSave.h"
#include "records/SaveContent.h"

#include <memory>

namespace marrow::later {

class LaterContent final : public SaveContent {
public:
    explicit LaterContent(std::unique_ptr<LaterSave> save) : save_(std::move(save)) {}

    [[nodiscard]] const LaterSave& save() const noexcept { return *save_; }
    [[nodiscard]] LaterSave& save() noexcept { return *save_; }

    [[nodiscard]] Generation generation() const noexcept override { return Generation::Later; }
    [[nodiscard]] bool readOnly() const noexcept override { return save_->readOnly(); }
    [[nodiscard]] std::string readOnlyReason() const override;
    void write(Output& out) const override;
    [[nodiscard]] std::int32_t currentTurn() const override { return save_->currentTurn(); }
    [[nodiscard]] std::int32_t currentYear() const override { return save_->yearOfTurn(save_->currentTurn()); }
    [[nodiscard]] std::int32_t yearOfTurn(std::int32_t turn) const override { return save_->yearOfTurn(turn); }
    [[nodiscard]] std::int32_t turnOfYear(std::int32_t year) const override;
    [[nodiscard]] CalendarSource calendarSource() const noexcept override;
    [[nodiscard]] TurnRange retirementTurnRange() const noexcept override;
    [[nodiscard]] std::int32_t retirementTurn() const override { return save_->endTurn(); }
    [[nodiscard]] std::int32_t retirementYear() const override { return save_->yearOfTurn(save_->endTurn()); }
    [[nodiscard]] std::string retirementTurnLockedReason() const override;
    [[nodiscard]] std::optional<ContentChange> setRetirementTurn(std::int32_t turn, bool always) override;
    [[nodiscard]] std::uint32_t victoryFlags() const override;
    [[nodiscard]] std::optional<ContentChange> setVictoryCondition(std::uint32_t bit, bool on) override;
    [[nodiscard]] std::uint32_t seed() const override { return save_->seed(); }
    [[nodiscard]] std::optional<ContentChange> setSeed(std::uint32_t seed) override;
    [[nodiscard]] std::optional<ContentChange> storeGameValues(const std::vector<ImageStore>& stores) override;
    // This generation has no such flag.
    [[nodiscard]] bool supportsMulti() const noexcept override { return false; }
    [[nodiscard]] bool multi() const override { return false; }
    [[nodiscard]] std::optional<ContentChange> setMulti(bool) override { return std::nullopt; }
    [[nodiscard]] std::vector<CivSlot> civilisations() const override;
    [[nodiscard]] bool hasCivilisation(std::int32_t slot) const noexcept override { return save_->raceIndex(slot) >= 0; }
    [[nodiscard]] std::int32_t treasury(std::int32_t slot) const override { return save_->treasury(slot); }
    [[nodiscard]] std::optional<ContentChange> setTreasury(std::int32_t slot, std::int32_t gold) override;
    [[nodiscard]] std::int32_t humanSlot() const noexcept override { return save_->humanSlot(); }
    // Not verified against the game for this generation.
    [[nodiscard]] bool supportsPlayerChoice() const noexcept override { return false; }
    [[nodiscard]] std::optional<ContentChange> exchangePlayerSlots(std::int32_t, std::int32_t) override
    {
        return std::nullopt;
    }
    [[nodiscard]] const std::vector<std::string>* raceNames() const noexcept override { return save_->raceNames(); }
    [[nodiscard]] NameEncoding guessedRaceNameEncoding() const noexcept override { return save_->raceNameEncoding(); }

private:
    // Runs an edit that patches the image and records the bytes it changed; nullopt when
    // it failed, or changed no byte and always is not set.
    template <typename Edit>
    [[nodiscard]] std::optional<ContentChange> recorded(Edit edit, bool always = false);

    std::unique_ptr<LaterSave> save_;
};

} // namespace marrow::later
