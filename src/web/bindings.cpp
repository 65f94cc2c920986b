// The page's one way into the core: a session over one open document, exposed with
// embind. The page shows what the session answers and hands every change to it; it
// never looks at the save's bytes itself.

#include "document/CMarrowDoc.h"
#include "document/CivRows.h"
#include "document/SaveDocument.h"
#include "savefile/FileError.h"
#include "savefile/MessageSink.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace marrow::web {

namespace {

using emscripten::val;

// The file is handed to the core through the module's in-memory file system, so that
// the page opens it through the very call the desktop makes.
const std::filesystem::path kOpenedPath = "/opened.sav";

val bytesToJs(const std::vector<std::uint8_t>& bytes)
{
    // A copy: the view into the module's memory dies with the vector.
    return val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

val stringList(const std::vector<std::string>& items)
{
    val list = val::array();
    for (const std::string& item : items)
        list.call<void>("push", item);
    return list;
}

} // namespace

class Session {
public:
    Session()
    {
        // No game installation is reachable from a page.
        doc_.SetInstallFolderFinder([] { return std::optional<std::filesystem::path>(); });
    }

    // Opens a file's bytes (a Uint8Array). The result: {ok, message, messages}; message is what the page
    // shows when the file is refused, messages the load reports in order.
    val open(const val& bytes)
    {
        val result = val::object();
        CollectingSink sink;
        bool ok = false;
        std::string message;
        rows_.clear();
        // One copy into the file system's memory, where the core's read takes it from.
        const val files = val::module_property("FS");
        files.call<void>("writeFile", kOpenedPath.string(), bytes);
        try {
            ok = doc_.OpenFile(kOpenedPath, sink);
        } catch (const std::bad_alloc&) {
            message = "Not enough memory to open this file.";
        } catch (const FileError& error) {
            message = describe(error.cause());
        }
        files.call<void>("unlink", kOpenedPath.string());
        if (ok)
            (void)doc_.FillCivRows(rows_);
        else if (message.empty())
            message = CMarrowDoc::kInvalidSaveMessage;
        open_ = ok;
        formVictoryFlags_ = ok ? doc_.GetVictoryFlags() : 0;
        result.set("ok", ok);
        result.set("message", message);
        result.set("messages", stringList(sink.messages));
        return result;
    }

    // Everything the form shows, as one object (see the page for its fields).
    [[nodiscard]] val state() const
    {
        val out = val::object();
        out.set("currentTurn", doc_.GetCurrentTurn());
        out.set("currentYear", doc_.GetCurrentYear());
        out.set("retirementTurn", doc_.GetRetirementTurn());
        out.set("retirementYear", doc_.GetRetirementYear());
        const CMarrowDoc::TurnRange range = doc_.RetirementTurnRange();
        out.set("turnMinimum", range.minimum);
        out.set("turnMaximum", range.maximum);
        out.set("readOnly", doc_.IsReadOnly());
        out.set("readOnlyReason", doc_.ReadOnlyReason());
        out.set("compressed", doc_.WasCompressed());
        out.set("modified", doc_.IsModified());
        out.set("nameEncoding", std::string(doc_.RaceNameEncoding() == NameEncoding::Gbk ? "gbk" : "windows-1252"));
        val civs = val::array();
        for (std::size_t k = 1; k < rows_.size(); ++k) {
            val civ = val::object();
            const std::string& name = rows_[k].Name;
            civ.set("name", bytesToJs(std::vector<std::uint8_t>(name.begin(), name.end())));
            civ.set("gold", rows_[k].Gold);
            civ.set("isPlayer", rows_[k].IsPlayer);
            civs.call<void>("push", civ);
        }
        out.set("civs", civs);
        val victory = val::object();
        for (const VictoryBit& bit : kVictoryBits)
            victory.set(bit.key, (formVictoryFlags_ & bit.mask) != 0);
        out.set("victory", victory);
        out.set("multi", doc_.IsMulti());
        out.set("playerChoiceReason", std::string(doc_.SupportsPlayerChoice() ? "" :
            "Marrow cannot change the human player's civilisation in saves of this generation yet."));
        out.set("multiReason", std::string(doc_.SupportsMulti() ? "" : "Saves of this generation have no Multi flag."));
        out.set("lossQuestion", lossQuestion());
        return out;
    }

    // Each change answers "" when taken, else the one wording of its refusal.
    std::string setGold(int listIndex, const std::string& text)
    {
        CVCI* row = rowAt(listIndex);
        if (row == nullptr || doc_.IsReadOnly())
            return {};
        const std::optional<std::int32_t> gold = parseInteger(text);
        if (!gold)
            return kNotAnInteger;
        if (*gold == row->Gold)
            return {};
        if (*gold < kGoldMinimum || *gold > kGoldMaximum)
            return rangeMessage(kGoldMinimum, kGoldMaximum);
        row->Gold = *gold;
        doc_.SetModifiedFlag(true);
        return {};
    }

    // One step of the spin from the turn the box shows; wraps at both ends.
    std::string stepRetirementTurn(const std::string& shown, int step)
    {
        const CMarrowDoc::TurnRange range = doc_.RetirementTurnRange();
        std::int32_t start = doc_.GetRetirementTurn();
        if (const std::optional<std::int32_t> typed = parseInteger(shown))
            start = std::clamp(*typed, range.minimum, range.maximum);
        std::int32_t next = start + step;
        if (next > range.maximum)
            next = range.minimum;
        else if (next < range.minimum)
            next = range.maximum;
        return storeRetirementTurn(next);
    }

    std::string setRetirementTurn(const std::string& text)
    {
        const std::optional<std::int32_t> turn = parseInteger(text);
        if (!turn)
            return kNotAnInteger;
        const CMarrowDoc::TurnRange range = doc_.RetirementTurnRange();
        if (*turn < range.minimum || *turn > range.maximum)
            return rangeMessage(range.minimum, range.maximum);
        if (*turn == doc_.GetRetirementTurn())
            return {};
        return storeRetirementTurn(*turn);
    }

    void setVictory(const std::string& key, bool on)
    {
        for (const VictoryBit& bit : kVictoryBits)
            if (key == bit.key)
                formVictoryFlags_ = on ? (formVictoryFlags_ | bit.mask) : (formVictoryFlags_ & ~bit.mask);
    }

    std::string setMulti(bool on)
    {
        if (!doc_.SupportsMulti())
            return "Saves of this generation have no Multi flag.";
        doc_.SetMulti(on);
        doc_.SetModifiedFlag(true);
        return {};
    }

    void changeSeed(double milliseconds)
    {
        doc_.SetRandomSeed(static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds)));
        doc_.SetModifiedFlag(true);
    }

    std::string choosePlayer(int listIndex)
    {
        if (!doc_.SupportsPlayerChoice())
            return "Marrow cannot change the human player's civilisation in saves of this generation yet.";
        CVCI* chosen = rowAt(listIndex);
        if (chosen == nullptr)
            return {};
        for (CVCI& row : rows_)
            row.IsPlayer = false;
        chosen->IsPlayer = true;
        return {};
    }

    // Commits the form and gives the saved file's bytes: {ok, bytes, message}.
    val save()
    {
        val result = val::object();
        std::string message;
        if (!open_) {
            message = "No save is open.";
        } else if (doc_.IsReadOnly()) {
            message = doc_.ReadOnlyReason();
        } else {
            try {
                commit();
                result.set("bytes", bytesToJs(composeSaveFile(doc_)));
                doc_.SetModifiedFlag(false);
            } catch (const std::bad_alloc&) {
                message = "Not enough memory to save this file.";
            } catch (const std::exception& error) {
                message = error.what();
            }
        }
        result.set("ok", message.empty());
        result.set("message", message);
        return result;
    }

private:
    struct VictoryBit {
        const char* key;
        std::uint32_t mask;
    };
    static constexpr VictoryBit kVictoryBits[] = {
        {"domination", 1}, {"spaceRace", 2}, {"diplomatic", 4}, {"conquest", 8}, {"cultural", 16}};
    static constexpr std::int32_t kGoldMinimum = 0;
    static constexpr std::int32_t kGoldMaximum = 99999999;
    static constexpr const char* kNotAnInteger = "Please enter an integer.";

    static std::string rangeMessage(std::int32_t minimum, std::int32_t maximum)
    {
        return "Please enter an integer between " + std::to_string(minimum) + " and " + std::to_string(maximum) + ".";
    }

    // Blanks and tabs around an optionally signed decimal integer; beyond 32 bits the
    // nearest bound; a zero not written as "0..." is no integer.
    static std::optional<std::int32_t> parseInteger(const std::string& text)
    {
        std::size_t begin = text.find_first_not_of(" \t");
        if (begin == std::string::npos)
            return std::nullopt;
        const std::size_t end = text.find_last_not_of(" \t") + 1;
        const char first = text[begin];
        bool negative = false;
        if (first == '+' || first == '-') {
            negative = first == '-';
            ++begin;
        }
        if (begin == end)
            return std::nullopt;
        std::int64_t magnitude = 0;
        for (std::size_t at = begin; at < end; ++at) {
            if (text[at] < '0' || text[at] > '9')
                return std::nullopt;
            if (magnitude <= std::int64_t{INT32_MAX} + 1)
                magnitude = magnitude * 10 + (text[at] - '0');
        }
        const std::int64_t value = negative ? -magnitude : magnitude;
        if (value == 0 && first != '0')
            return std::nullopt;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
    }

    CVCI* rowAt(int listIndex)
    {
        const auto k = static_cast<std::size_t>(listIndex) + 1;
        return listIndex >= 0 && k < rows_.size() ? &rows_[k] : nullptr;
    }

    std::string storeRetirementTurn(std::int32_t turn)
    {
        if (doc_.IsReadOnly() || !doc_.SetRetirementTurn(turn))
            return {};
        doc_.SetModifiedFlag(true);
        return {};
    }

    void commit()
    {
        if (formVictoryFlags_ != doc_.GetVictoryFlags()) {
            doc_.SetVictoryFlags(formVictoryFlags_);
            doc_.SetModifiedFlag(true);
        }
        for (std::size_t k = 1; k < rows_.size(); ++k)
            if (rows_[k].IsPlayer && doc_.ChoosingChangesSlots(rows_[k].Slot))
                doc_.SetModifiedFlag(true);
        doc_.ApplyCivRows(rows_);
    }

    [[nodiscard]] std::string lossQuestion() const
    {
        const LoadLoss& loss = doc_.GetLoadLoss();
        if (loss.droppedBytes == 0 && loss.discardedRecords == 0)
            return {};
        std::string what = "This file holds " + std::to_string(loss.droppedBytes) + " bytes that Marrow does not understand";
        if (loss.discardedRecords != 0)
            what += " and " + std::to_string(loss.discardedRecords) + " damaged records";
        return what + ". They will not be written. Save anyway?";
    }

    CMarrowDoc doc_;
    std::vector<CVCI> rows_;
    std::uint32_t formVictoryFlags_ = 0;
    bool open_ = false;
};

} // namespace marrow::web

EMSCRIPTEN_BINDINGS(marrow)
{
    using marrow::web::Session;
    emscripten::class_<Session>("Session")
        .constructor<>()
        .function("open", &Session::open)
        .function("state", &Session::state)
        .function("setGold", &Session::setGold)
        .function("stepRetirementTurn", &Session::stepRetirementTurn)
        .function("setRetirementTurn", &Session::setRetirementTurn)
        .function("setVictory", &Session::setVictory)
        .function("setMulti", &Session::setMulti)
        .function("changeSeed", &Session::changeSeed)
        .function("choosePlayer", &Session::choosePlayer)
        .function("save", &Session::save);
}
