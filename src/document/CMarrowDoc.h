#pragma once
// One save file held in memory as section records and a few loose values.

#include "savefile/ByteReader.h"
#include "savefile/DclCodec.h"
#include "savefile/ImageFile.h"
#include "savefile/SectionList.h"
#include "savefile/SectionRecords.h"
#include "records/CCITYGROUP.h"
#include "records/CGAME.h"
#include "records/CHIST.h"
#include "records/CLEAD.h"
#include "later/LaterSave.h"
#include "rules/CBIC_.h"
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
struct CivSlot;

// What the last load could not keep: bytes no record or loose value took, and records
// that were discarded after a failed load.
// Saves come in two generations: the early one is read into section records and written
// back from them; the later one (format version 24) is kept as its image and patched.
enum class Generation { Early, Later };

struct LoadLoss {
    std::uint64_t droppedBytes = 0;
    std::uint64_t discardedRecords = 0;
};

class CMarrowDoc {
public:
    static constexpr std::int32_t kLeadSlotCount = 32;
    // The game gives the human player slot 1.
    static constexpr std::int32_t kHumanPlayerSlot = 1;
    static constexpr std::size_t kPalvPrefixWordCount = 64;
    static constexpr const char* kInvalidSaveMessage = "ERROR: Invalid .SAV File";

    CMarrowDoc();
    ~CMarrowDoc();
    CMarrowDoc(const CMarrowDoc&) = delete;
    CMarrowDoc& operator=(const CMarrowDoc&) = delete;

    // --- Fields, in the order of the file they come from -------------------------------
    bool LoadSucceeded = false;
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
    // The plain records view their bytes in the kept image until edited; they are the
    // document's, and copies of them are valid only while it keeps that image.
    SectionList<CWRLD> WrldList;
    SectionList<CTILE> TileList;
    SectionList<CCONT> ContList;
    SectionList<CUNIT> UnitList;
    std::vector<CCITYGROUP> CityList;
    SectionList<CCLNY> ClnyList;
    SectionList<CPALV> PalvList;
    // A later-generation save; null for the early generation.
    std::unique_ptr<later::LaterSave> LaterFile;

    // --- Reading -----------------------------------------------------------------------
    // Scans an image into records, or walks it when its format version is the later
    // generation's. false: the image ends before byte 10 (too short to say its format
    // version) or does not start with "CIV3" and a zero byte. An image other than the
    // kept one (OpenFile's) is copied first and kept instead, since the records view
    // their bytes in it.
    [[nodiscard]] bool ReadSaveFile(Image image, MessageSink& sink);
    // The file image the records view: as read by the last OpenFile (or as copied by
    // ReadSaveFile). An early save's edits leave it as read (its records copy their bytes
    // first); a later save's patch it in place. Empty after DeleteContents.
    [[nodiscard]] Image KeptImageBytes() const noexcept { return keptBytes_; }
    void ResetLoadParameters();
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

    // --- Writing -----------------------------------------------------------------------
    // Writes the header, every record and the loose values in the file's fixed order.
    // Throws FileError from the output.
    void WriteSaveFile(Output& out) const;

    // --- Changes -------------------------------------------------------------------------
    // Every change a face makes is one of these commands: executed, kept in the document's
    // history and told to every observer once. Each returns false, and leaves no entry,
    // when it changes nothing (a value set to what it holds) or cannot be made; ranges and
    // refusal words are the form model's. The record operations further down are what the
    // commands use.
    bool EditGold(std::int32_t slot, std::int32_t gold);
    // One condition by its bit. Setting back one that was changed since the file was last
    // written takes that change out of the history instead of adding one.
    bool EditVictoryCondition(std::uint32_t bit, bool on);
    bool EditMulti(bool on);
    bool EditSeed(std::uint32_t seed);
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

    // --- The generation -----------------------------------------------------------------
    [[nodiscard]] Generation GetGeneration() const noexcept { return LaterFile ? Generation::Later : Generation::Early; }
    // A later-generation save Marrow does not fully know: shown, never written.
    [[nodiscard]] bool IsReadOnly() const noexcept { return LaterFile && LaterFile->readOnly(); }
    // Why a read-only save cannot be written, in words for the user; empty otherwise.
    // LaterFile->readOnlyReason() gives it as a value.
    [[nodiscard]] std::string ReadOnlyReason() const;
    // Where the years shown come from: the calendar of the save's own rules, or the
    // game's default calendar when the save holds none that can be read.
    enum class CalendarSource { Save, Default };
    [[nodiscard]] CalendarSource YearCalendar() const noexcept;
    // The race names of the rules in force, as stored (each ends with its 40-byte field);
    // nullptr when the save has no rules with race names.
    [[nodiscard]] const std::vector<std::string>* RaceNames() const noexcept;
    // The code page of the race names in the rows and the rules: the one chosen for this
    // document, else the one guessed from the names. Choosing changes how names are shown,
    // never a byte of the file, so it leaves the modified flag alone; a load forgets it.
    [[nodiscard]] NameEncoding RaceNameEncoding() const noexcept;
    [[nodiscard]] NameEncoding GuessedRaceNameEncoding() const noexcept;
    void SetRaceNameEncoding(NameEncoding encoding) noexcept { chosenEncoding_ = encoding; }
    // Edits the later generation does not support yet.
    [[nodiscard]] bool SupportsPlayerChoice() const noexcept { return !LaterFile; }
    [[nodiscard]] bool SupportsMulti() const noexcept { return !LaterFile; }

    // --- Values the form edits -------------------------------------------------------
    [[nodiscard]] std::int32_t GetCurrentTurn() const { return LaterFile ? LaterFile->currentTurn() : Game.GetCurrentTurn(); }
    [[nodiscard]] std::int32_t GetCurrentYear() const;
    // Victory conditions in bits 0-4 (domination, space race, diplomatic, conquest, cultural).
    [[nodiscard]] std::uint32_t GetVictoryFlags() const;
    void SetVictoryFlags(std::uint32_t flags);
    [[nodiscard]] bool IsMulti() const { return !LaterFile && Game.IsMulti(); }
    void SetMulti(bool on);
    [[nodiscard]] std::uint32_t GetRandomSeed() const;
    void SetRandomSeed(std::uint32_t seed);
    [[nodiscard]] std::int32_t TurnToYear(std::int32_t turn) const;
    [[nodiscard]] std::int32_t YearToTurn(std::int32_t year) const;

    // The retirement date as a turn: the early generation keeps a year (shown through the
    // calendar), the later one the end turn itself.
    struct TurnRange {
        std::int32_t minimum;
        std::int32_t maximum;
    };
    [[nodiscard]] TurnRange RetirementTurnRange() const noexcept;
    // Why the retirement turn cannot be changed although the save can be written, in
    // words for the user; empty when it can be.
    [[nodiscard]] std::string RetirementTurnLockedReason() const;
    [[nodiscard]] std::int32_t GetRetirementYear() const;
    [[nodiscard]] std::int32_t GetRetirementTurn() const;
    // false: the turn lies outside the range, or it is locked (nothing changed).
    bool SetRetirementTurn(std::int32_t turn);

    // Exchanges two player slots and every owner field, mask and per-player entry that
    // names them. No-op for a slot with itself; false (nothing changed) for a slot
    // outside 0..31 or one that holds no record.
    bool ExchangePlayerSlots(int a, int b);

    // Every slot that holds a race, in slot order: the one list of civilisations that the
    // form's rows and every report are made from.
    [[nodiscard]] std::vector<CivSlot> Civilisations() const;
    // The form's civilisation rows: one per live LEAD record, in slot order.
    std::int32_t FillCivRows(std::vector<CVCI>& rows) const;
    // Each row's gold and the row chosen as the player's, as commands (EditGold,
    // EditHumanPlayer); rows that hold what the document holds change nothing.
    void ApplyCivRows(std::vector<CVCI>& rows);
    // Whether a slot holds a civilisation whose gold can be set (a LEAD record; in the
    // later generation one with a race), and setting it by the treasury rule.
    [[nodiscard]] bool HasCivilisation(std::int32_t slot) const noexcept;
    bool SetGold(std::int32_t slot, std::int32_t gold);
    // The LEAD record in a slot; nullptr for an empty slot or one outside the table.
    [[nodiscard]] CLEAD* LeadInSlot(std::int32_t slot) noexcept;
    [[nodiscard]] const CLEAD* LeadInSlot(std::int32_t slot) const noexcept;

    // Slot of the human player's civilisation: the second live record's, -1 with fewer
    // than two. Exchanging two live records leaves it where it is.
    [[nodiscard]] std::int32_t HumanSlot() const noexcept;

    // The one rule for choosing the human player's civilisation, shared by the form and the
    // command line: the record in slot moves into slot 1, the game's human slot. Choosing
    // the civilisation already shown as the player's (PlayerSlot()), or the one already in
    // slot 1, exchanges nothing.
    [[nodiscard]] bool ChoosingChangesSlots(std::int32_t slot) const noexcept;
    // true when slots were exchanged.
    bool ChooseHumanPlayer(std::int32_t slot);

    // Whether the good words have their place: GAME announces CONT sections and at least
    // that many were loaded. Otherwise they cannot be found again and are kept as zeros.
    [[nodiscard]] bool GoodWordsPlaced() const noexcept
    {
        return ContCount > 0 && ContList.size() >= static_cast<std::size_t>(ContCount) && GoodCount > 0;
    }

    // Counts of the records as loaded, for reports.
    [[nodiscard]] int LeadCount() const;

private:
    // Runs an edit as a command: records what it changes, keeps it, tells the observers.
    // false when it changed nothing and always is not set.
    bool execute(DocumentCommand command, const std::function<bool()>& edit, bool always = false);
    void apply(DocumentCommand& command, ChangeDirection direction);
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
    // Keeps the image and reads it into the emptied document (OpenFile's and OpenImage's).
    [[nodiscard]] bool load(FileImage file, MessageSink& sink);
    [[nodiscard]] std::vector<CivSlot> laterCivilisations() const;
    // Takes the loose words before the PALV at cursor; returns where the bytes it took begin.
    [[nodiscard]] std::size_t readPalvPrefix(Image image, std::size_t cursor, std::size_t takenEnd);
    [[nodiscard]] bool sameRulesCounts(const CBIC_& rules) const;

    // Keeps the image alive as long as the records that view it: DeleteContents drops
    // them first, and a view never reads its bytes while it is destroyed.
    std::shared_ptr<void> keeper_;
    std::span<std::uint8_t> keptBytes_;
    std::vector<std::uint8_t> bytesAfterStream_;  // in the kept image's file, after its compressed stream
    std::function<void(bool)> modifiedCallback_;
    InstallFolderFinder installFinder_;
    LoadLoss loss_;
    std::optional<NameEncoding> chosenEncoding_;
    History history_;
    std::vector<std::pair<int, ChangeObserver>> changeObservers_;
    int nextObserverId_ = 1;
    std::uint64_t revision_ = 0;
    std::int32_t playerSlot_ = -1;
    std::array<std::int32_t, kLeadSlotCount> slotOfOpened_{};
    bool compressed_ = false;
    DclDictionary dictionary_ = DclDictionary::Size4096;
};

} // namespace marrow
