#pragma once
// One save file held in memory: its image, how it was stored, its content (EarlySave or
// later::LaterContent, which the document never tells apart), the code page its names are
// shown in, and the history of the changes made to it, told to every observer.

#include "savefile/DclCodec.h"
#include "savefile/ImageFile.h"
#include "records/EarlySave.h"
#include "records/SaveContent.h"
#include "later/LaterSave.h"
#include "rules/GameInstall.h"
#include "DocumentChange.h"
#include "History.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marrow {

class MessageSink;
class Output;
struct CVCI;

class CMarrowDoc {
public:
    static constexpr std::int32_t kLeadSlotCount = EarlySave::kLeadSlotCount;
    // The game gives the human player slot 1.
    static constexpr std::int32_t kHumanPlayerSlot = 1;
    static constexpr const char* kInvalidSaveMessage = "ERROR: Invalid .SAV File";
    using TurnRange = marrow::TurnRange;
    using CalendarSource = marrow::CalendarSource;

    CMarrowDoc();
    ~CMarrowDoc();
    CMarrowDoc(const CMarrowDoc&) = delete;
    CMarrowDoc& operator=(const CMarrowDoc&) = delete;

    bool LoadSucceeded = false;

    // The content, whatever its generation; an empty early save before a load.
    [[nodiscard]] const SaveContent& Content() const noexcept { return *content_; }
    // The records of an early save as their Parts name them (Game, LeadSlots, TileList,
    // RetirementYear, ...). Throws std::logic_error for a save of the later generation.
    [[nodiscard]] EarlySave& Early();
    [[nodiscard]] const EarlySave& Early() const;
    // The walked image of a later save; nullptr for one of the early generation.
    [[nodiscard]] const later::LaterSave* Later() const noexcept;

    // --- Reading -----------------------------------------------------------------------
    // Scans an image into records (EarlySave), or walks it when its format version is the
    // later generation's (later::LaterContent). false: the image ends before byte 10 (too short to say its format
    // version) or does not start with "CIV3" and a zero byte. An image other than the
    // kept one (OpenFile's) is copied first and kept instead, since the records view
    // their bytes in it.
    [[nodiscard]] bool ReadSaveFile(Image image, MessageSink& sink);
    // The file image the records view: as read by the last OpenFile (or as copied by
    // ReadSaveFile). An early save's edits leave it as read (its records copy their bytes
    // first); a later save's patch it in place. Empty after DeleteContents.
    [[nodiscard]] Image KeptImageBytes() const noexcept { return keptBytes_; }
    void DeleteContents();
    // Reads the file whole and scans it. Throws FileError when the file cannot be read;
    // reports "ERROR: Invalid .SAV File" to the sink and returns false for a refused
    // file. The document is emptied first either way.
    [[nodiscard]] bool OpenFile(const std::filesystem::path& path, MessageSink& sink);
    // Opens an image made from a file's bytes that are already in memory (the page's),
    // as OpenFile opens the one it reads.
    [[nodiscard]] bool OpenImage(FileImage image, MessageSink& sink);
    [[nodiscard]] const LoadLoss& GetLoadLoss() const noexcept { return loss_; }
    // Whether the file was stored compressed (then it is written back compressed).
    [[nodiscard]] bool WasCompressed() const noexcept { return compressed_; }
    void SetCompressed(bool compressed) noexcept { compressed_ = compressed; }
    // The dictionary size of the stream the file held: what it is written back with.
    [[nodiscard]] DclDictionary CompressedDictionary() const noexcept { return dictionary_; }
    // Bytes the file held after its compressed stream: written back after the new stream
    // when the save is written compressed; lost when it is written uncompressed.
    [[nodiscard]] std::span<const std::uint8_t> BytesAfterStream() const noexcept { return bytesAfterStream_; }

    // Where the game's installation is looked for when the save's rules are header-only.
    void SetInstallFolderFinder(InstallFolderFinder finder) { installFinder_ = std::move(finder); }

    // --- A rules file the user gave --------------------------------------------------------
    // Names the civilisations (and the game view's tables) of saves whose own rules have
    // none, before the game folder's rules file and in place of it: a later save takes it
    // only where its table counts agree with the save's (later::RulesChoice); an early save
    // with a header-only rules block reads it as the game's default rules file. Given
    // before a load it is used by the load; given with a save open, it names that save
    // at once (an early one is read again, when it has no unsaved changes). It changes what
    // is shown, never a byte of the save, and is kept for every load until forgotten.
    struct RulesAnswer {
        bool taken = false;      // kept for this and later loads
        bool rulesFile = false;  // a rules file with races, of either generation, fitting or not
        std::string refusal;     // why it names no save, or not the open one
    };
    // image: the file's bytes as readFileImage or imageFromStoredBytes made them (expanded).
    // A file that is no rules file, or one that does not fit the open save, is refused and
    // the file given before stays.
    [[nodiscard]] RulesAnswer GiveRulesFile(const std::string& name, std::span<const std::uint8_t> image);
    void ForgetRulesFile();
    // Why the given rules file does not name the open save; empty when it does, when the
    // save's own rules do, or when none is given.
    [[nodiscard]] std::string GivenRulesRefusal() const;
    // Why the game folder's rules file does not name the open later save (its tables do
    // not agree); empty when it does or none was found.
    [[nodiscard]] std::string GameFolderRulesRefusal() const;
    // The name of the given rules file; empty when none is given.
    [[nodiscard]] const std::string& GivenRulesName() const noexcept { return givenRulesName_; }
    // Where the names shown come from.
    enum class NamesSource { None, Save, GivenFile, GameFolder };
    [[nodiscard]] NamesSource RulesSourceOfNames() const noexcept;

    // --- Writing -----------------------------------------------------------------------
    // Writes the whole file as its content holds it. Throws FileError from the output.
    void WriteSaveFile(Output& out) const { content_->write(out); }

    // --- Changes -------------------------------------------------------------------------
    // Every change a face makes is one of these commands: executed, kept in the document's
    // history and told to every observer once. Each returns false, and leaves no entry,
    // when it changes nothing (a value set to what it holds) or cannot be made; ranges and
    // refusal words are the form model's.
    bool EditGold(std::int32_t slot, std::int32_t gold);
    // One condition by its bit. Setting back one that was changed since the file was last
    // written takes that change out of the history instead of adding one.
    bool EditVictoryCondition(std::uint32_t bit, bool on);
    bool EditMulti(bool on);
    bool EditSeed(std::uint32_t seed);
    // Stores what a plan of the game's copies (later/copies) worked out, as one command;
    // false for a read-only document or when no byte changes.
    bool EditGame(const std::vector<ImageStore>& stores);
    // The disagreements among the game's copies that the edits of this document caused:
    // empty unless an edit planned wrongly. A save that has any is refused.
    [[nodiscard]] std::vector<std::string> DisagreementsCausedByEdits() const;
    // always: an entry even where the turn's year is the one held (a step of the arrows
    // always counts as a change).
    bool EditRetirementTurn(std::int32_t turn, bool always = false);
    // The civilisation in slot becomes the human player's (see ChooseHumanPlayer). Choosing
    // back the one that was the player's before an unsaved choice takes that choice out.
    bool EditHumanPlayer(std::int32_t slot);

    [[nodiscard]] bool CanUndo() const noexcept { return history_.canUndo(); }
    [[nodiscard]] bool CanRedo() const noexcept { return history_.canRedo(); }
    // What Undo and Redo would change; nullopt when there is nothing.
    [[nodiscard]] std::optional<DocumentChange> NextUndo() const;
    [[nodiscard]] std::optional<DocumentChange> NextRedo() const;
    bool Undo();
    bool Redo();

    // Told once for every executed, undone or redone command, after the document holds it.
    using ChangeObserver = std::function<void(const DocumentChange&)>;
    [[nodiscard]] int AddChangeObserver(ChangeObserver observer);
    void RemoveChangeObserver(int id);
    // Counts every change made, undone or redone, and every load: a view that caches what
    // it shows compares it.
    [[nodiscard]] std::uint64_t Revision() const noexcept { return revision_; }

    // --- Modified: the history away from what the file on disk holds ------------------
    [[nodiscard]] bool IsModified() const noexcept { return !history_.isClean(); }
    // The state whose bytes a save composes now; once they are written, MarkSaved(it).
    [[nodiscard]] History::State SavedState() const noexcept { return history_.state(); }
    void MarkSaved(History::State state);
    // false: as MarkSaved(SavedState()); true: no state of the history is on disk.
    void SetModifiedFlag(bool modified = true);
    // Called whenever IsModified() changes; the app relays it as a Qt signal.
    void SetModifiedCallback(std::function<void(bool)> callback) { modifiedCallback_ = std::move(callback); }

    // The slot of the civilisation the form shows as the human player's: the human's
    // slot as opened (HumanSlot()), then slot 1 once another was chosen.
    [[nodiscard]] std::int32_t PlayerSlot() const noexcept { return playerSlot_; }
    // Where the record opened in a slot stands now (exchanges move records).
    [[nodiscard]] std::int32_t CurrentSlotOf(std::int32_t openedSlot) const noexcept;

    // --- The generation and what it offers ---------------------------------------------
    [[nodiscard]] Generation GetGeneration() const noexcept { return content_->generation(); }
    // A later-generation save Marrow does not fully know: shown, never written.
    [[nodiscard]] bool IsReadOnly() const noexcept { return content_->readOnly(); }
    // Why a read-only save cannot be written, in words for the user; empty otherwise.
    [[nodiscard]] std::string ReadOnlyReason() const { return content_->readOnlyReason(); }
    [[nodiscard]] CalendarSource YearCalendar() const noexcept { return content_->calendarSource(); }
    // The race names of the rules in force, as stored; nullptr when the save has no rules
    // with race names.
    [[nodiscard]] const std::vector<std::string>* RaceNames() const noexcept { return content_->raceNames(); }
    // The code page of the race names in the rows and the rules: the one chosen for this
    // document, else the one guessed from the names. Choosing changes how names are shown,
    // never a byte of the file, so it leaves the modified flag alone; a load forgets it.
    [[nodiscard]] NameEncoding RaceNameEncoding() const noexcept
    {
        return chosenEncoding_.value_or(content_->guessedRaceNameEncoding());
    }
    [[nodiscard]] NameEncoding GuessedRaceNameEncoding() const noexcept { return content_->guessedRaceNameEncoding(); }
    void SetRaceNameEncoding(NameEncoding encoding) noexcept { chosenEncoding_ = encoding; }
    [[nodiscard]] bool SupportsPlayerChoice() const noexcept { return content_->supportsPlayerChoice(); }
    [[nodiscard]] bool SupportsMulti() const noexcept { return content_->supportsMulti(); }

    // --- Values the form shows ---------------------------------------------------------
    [[nodiscard]] std::int32_t GetCurrentTurn() const { return content_->currentTurn(); }
    [[nodiscard]] std::int32_t GetCurrentYear() const { return content_->currentYear(); }
    // Victory conditions in bits 0-4 (domination, space race, diplomatic, conquest, cultural).
    [[nodiscard]] std::uint32_t GetVictoryFlags() const { return content_->victoryFlags(); }
    [[nodiscard]] bool IsMulti() const { return content_->multi(); }
    [[nodiscard]] std::uint32_t GetRandomSeed() const { return content_->seed(); }
    [[nodiscard]] std::int32_t TurnToYear(std::int32_t turn) const { return content_->yearOfTurn(turn); }
    [[nodiscard]] std::int32_t YearToTurn(std::int32_t year) const { return content_->turnOfYear(year); }
    // The retirement date as a turn: the early generation keeps a year (shown through the
    // calendar), the later one the end turn itself.
    [[nodiscard]] TurnRange RetirementTurnRange() const noexcept { return content_->retirementTurnRange(); }
    // Why the retirement turn cannot be changed although the save can be written, in
    // words for the user; empty when it can be.
    [[nodiscard]] std::string RetirementTurnLockedReason() const { return content_->retirementTurnLockedReason(); }
    [[nodiscard]] std::int32_t GetRetirementYear() const { return content_->retirementYear(); }
    [[nodiscard]] std::int32_t GetRetirementTurn() const { return content_->retirementTurn(); }

    // --- Civilisations ------------------------------------------------------------------
    // Every slot that holds a race, in slot order: the one list of civilisations that the
    // form's rows and every report are made from.
    [[nodiscard]] std::vector<CivSlot> Civilisations() const { return content_->civilisations(); }
    // The form's civilisation rows: one per live record, in slot order.
    std::int32_t FillCivRows(std::vector<CVCI>& rows) const;
    // Each row's gold and the row chosen as the player's, as commands (EditGold,
    // EditHumanPlayer); rows that hold what the document holds change nothing.
    void ApplyCivRows(std::vector<CVCI>& rows);
    // Whether a slot holds a civilisation whose gold can be set.
    [[nodiscard]] bool HasCivilisation(std::int32_t slot) const noexcept { return content_->hasCivilisation(slot); }
    // Slot of the human player's civilisation as the file has it: in the early generation
    // the second live record's, -1 with fewer than two.
    [[nodiscard]] std::int32_t HumanSlot() const noexcept { return content_->humanSlot(); }
    // The one rule for choosing the human player's civilisation, shared by the form and the
    // command line: the record in slot moves into slot 1, the game's human slot. Choosing
    // the civilisation already shown as the player's (PlayerSlot()), or the one already in
    // slot 1, exchanges nothing.
    [[nodiscard]] bool ChoosingChangesSlots(std::int32_t slot) const noexcept;

private:
    // Runs a content's edit as a command; false when it changed nothing.
    bool executeChange(DocumentCommand command, std::optional<ContentChange> change);
    // Undo or Redo: one step through the history.
    bool step(ChangeDirection direction);
    void announce(DocumentChange change);
    void afterModifiedMayHaveChanged(bool wasModified);
    void resetHistory();
    // Takes back the latest unsaved command that matches, when all after it commute with
    // it; true when it did.
    bool cancelEarlier(const std::function<bool(const DocumentCommand&)>& matches,
                       const std::function<bool(const DocumentCommand&)>& commutes);

    [[nodiscard]] bool readImage(Image image, MessageSink& sink);
    // Reads the open early save again with the rules now given; false when it cannot be.
    [[nodiscard]] bool rereadEarly();
    // Keeps the image and reads it into the emptied document (OpenFile's and OpenImage's).
    [[nodiscard]] bool load(FileImage file, MessageSink& sink);

    std::unique_ptr<SaveContent> content_;
    // Keeps the image alive as long as the records that view it: DeleteContents drops
    // them first, and a view never reads its bytes while it is destroyed.
    std::shared_ptr<void> keeper_;
    std::span<std::uint8_t> keptBytes_;
    std::vector<std::uint8_t> bytesAfterStream_;  // in the kept image's file, after its compressed stream
    std::function<void(bool)> modifiedCallback_;
    InstallFolderFinder installFinder_;
    std::string givenRulesName_;
    std::shared_ptr<const later::RulesFile> givenLaterRules_;        // its walk as a later rules file
    std::shared_ptr<const std::vector<std::uint8_t>> givenEarlyRules_;  // an early rules file's bytes
    bool givenEarlyMisfit_ = false;  // the open early save was read without it: it did not fit
    LoadLoss loss_;
    std::optional<NameEncoding> chosenEncoding_;
    History history_;
    // The disagreements the save held before its first edit of the game, as text; none
    // until such an edit.
    std::optional<std::vector<std::string>> gameBaseline_;
    std::vector<std::pair<int, ChangeObserver>> changeObservers_;
    int nextObserverId_ = 1;
    std::uint64_t revision_ = 0;
    std::int32_t playerSlot_ = -1;
    std::array<std::int32_t, kLeadSlotCount> slotOfOpened_{};
    bool compressed_ = false;
    DclDictionary dictionary_ = DclDictionary::Size4096;
};

} // namespace marrow
