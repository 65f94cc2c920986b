// The page's one way into the core: a session over one open document and its form model,
// exposed with embind. The page shows what the model answers and hands every change to
// it; the rules of the form live in the model, as they do for the desktop and the CLI.

#include "document/CMarrowDoc.h"
#include "document/FormModel.h"
#include "document/GameEdits.h"
#include "document/GameTables.h"
#include "document/GameView.h"
#include "document/SaveDocument.h"
#include "map/MapImage.h"
#include "later/LaterLayout.h"
#include "map/WorldMap.h"
#include "rules/NameEncoding.h"
#include "savefile/FileError.h"
#include "savefile/ImageFile.h"
#include "savefile/MessageSink.h"
#include "savefile/PlatformIo.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marrow::web {

namespace {

using emscripten::val;

val bytesToJs(std::span<const std::uint8_t> bytes)
{
    // A copy: the view into the module's memory is only good until the memory grows.
    return val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

val stringList(const std::vector<std::string>& items)
{
    val list = val::array();
    for (const std::string& item : items)
        list.call<void>("push", item);
    return list;
}

// Race names are decoded by the browser, which knows every code page the document may
// choose for them.
std::string decodeName(std::string_view stored, NameEncoding encoding)
{
    // One decoder per code page, made once: a form shows many names each time it is read.
    static std::map<NameEncoding, val> decoders;
    auto decoder = decoders.find(encoding);
    if (decoder == decoders.end())
        decoder = decoders.emplace(encoding, val::global("TextDecoder").new_(std::string(webLabel(encoding)))).first;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stored.data());
    return decoder->second.call<std::string>("decode", bytesToJs({bytes, stored.size()}));
}

constexpr FormControl kControls[] = {
    FormControl::CurrentYear, FormControl::CurrentTurn, FormControl::RetirementTurn, FormControl::RetirementSpin,
    FormControl::RetirementYear, FormControl::Civilisations, FormControl::Player, FormControl::Gold,
    FormControl::Domination, FormControl::Diplomatic, FormControl::Cultural, FormControl::SpaceRace,
    FormControl::Conquest, FormControl::ChangeSeed, FormControl::Multi};

const char* kindName(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Retirement:
        return "retirement";
    case ChangeKind::Gold:
        return "gold";
    case ChangeKind::Player:
        return "player";
    case ChangeKind::Victory:
        return "victory";
    case ChangeKind::Multi:
        return "multi";
    case ChangeKind::Seed:
        return "seed";
    case ChangeKind::Game:
        return "game";
    }
    return "";
}

const char* directionName(ChangeDirection direction)
{
    switch (direction) {
    case ChangeDirection::Executed:
        return "executed";
    case ChangeDirection::Undone:
        return "undone";
    case ChangeDirection::Redone:
        return "redone";
    }
    return "";
}

// A message as the page shows it: text the core quotes from a damaged file may hold
// control bytes or bytes that are no UTF-8; those are written as \xNN escapes, never
// left for the browser to turn into replacement characters.
std::string printable(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](unsigned char byte) {
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x20 || lead == 0x7F) {
            escape(lead);
            ++at;
            continue;
        }
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++at;
            continue;
        }
        // A whole, shortest-form UTF-8 sequence is kept; anything else is escaped a byte at a time.
        const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        bool whole = length != 0 && at + length <= text.size();
        for (std::size_t i = 1; whole && i < length; ++i)
            whole = (static_cast<unsigned char>(text[at + i]) & 0xC0) == 0x80;
        if (whole && length == 3) {
            const auto second = static_cast<unsigned char>(text[at + 1]);
            whole = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
        } else if (whole && length == 4) {
            const auto second = static_cast<unsigned char>(text[at + 1]);
            whole = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
        }
        if (!whole) {
            escape(lead);
            ++at;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

// A cell as the page shows it: null, the core's text, or a list's items, a wonder as
// {text, wonder}, so that the page can mark it.
val cellToJs(const TableCell& cell)
{
    if (cell.kind == TableCell::Kind::Null)
        return val::null();
    if (cell.kind != TableCell::Kind::List)
        return val(cellText(cell, "; "));
    val items = val::array();
    for (const TableCell& item : cell.items) {
        if (!item.wonder) {
            items.call<void>("push", cellText(item, "; "));
            continue;
        }
        val marked = val::object();
        marked.set("text", cellText(item, "; "));
        marked.set("wonder", true);
        items.call<void>("push", marked);
    }
    return items;
}

// {keys, numeric, rows, missing}: numeric says which columns sort as numbers, missing why
// the save does not hold the list.
val tableToJs(const GameContents& game, GameList list, std::optional<std::int32_t> civ)
{
    const GameTable table = gameTable(game, list, civ);
    val numeric = val::array();
    for (std::size_t column = 0; column < table.keys.size(); ++column)
        numeric.call<void>("push", isNumericColumn(table, column));
    val rows = val::array();
    for (const std::vector<TableCell>& cells : table.rows) {
        val row = val::array();
        for (const TableCell& cell : cells)
            row.call<void>("push", cellToJs(cell));
        rows.call<void>("push", row);
    }
    val out = val::object();
    out.set("keys", stringList(table.keys));
    out.set("numeric", numeric);
    out.set("rows", rows);
    out.set("missing", missingReason(game, list));
    return out;
}

// Why a file the document refused is no save, in words a player knows: what it looks
// like from its first bytes. The document tells only that it could not read it.
std::string refusalReason(std::span<const std::uint8_t> bytes)
{
    const auto startsWith = [&](std::string_view magic) {
        return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin(),
                                                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    struct Kind {
        std::string_view magic;
        const char* what;
    };
    static constexpr Kind kKinds[] = {
        {"\x89PNG", "it is a PNG picture"},
        {"\xFF\xD8\xFF", "it is a JPEG picture"},
        {"GIF8", "it is a GIF picture"},
        {"BM", "it is a BMP picture"},
        {"PK\x03\x04", "it is a ZIP archive; unpack the save from it first"},
        {"%PDF", "it is a PDF document"},
        {"BIC", "it is the game's rules file, not a save"},
    };
    if (bytes.empty())
        return "the file is empty";
    if (startsWith("CIV3")) {
        if (bytes.size() < later::kFormatVersionEnd)
            return "it is cut short after " + std::to_string(bytes.size()) + " bytes, too few to be a save";
        return "it begins as a save does, but its sections cannot be read";
    }
    for (const Kind& kind : kKinds) {
        if (startsWith(kind.magic))
            return kind.what;
    }
    if (bytes.size() < later::kFormatVersionEnd)
        return "it holds only " + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes") + ", too few to be a save";
    const bool text = std::all_of(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 512), [](std::uint8_t byte) {
        return byte >= 0x20 || byte == '\n' || byte == '\r' || byte == '\t';
    });
    if (text)
        return "it holds text, not a save";
    return "it does not begin with \"CIV3\" as every save of the game does";
}

} // namespace

// What the page is handed: plain values, one type per row and answer.
struct ChangeReport {
    std::string kind;       // "gold", "victory", ...
    std::int32_t slot = -1;
    std::uint32_t victoryBit = 0;
    std::string direction;  // "executed", "undone", "redone"
};

// The answer to every call that may change the document: the model's answer and each
// change event the call caused, in order.
struct ChangeAnswer {
    bool accepted = true;
    std::int32_t value = 0;
    std::string refusal;
    std::vector<ChangeReport> changes;
};

struct CivRow {
    std::string name;
    std::int32_t gold = 0;
    bool isPlayer = false;
    std::int32_t slot = -1;
    bool playerBoxEnabled = false;
};

struct VictoryRow {
    std::int32_t id = 0;
    std::string key;
    std::string label;
    bool on = false;
};

// One control's availability and help, by its id.
struct ControlRow {
    std::int32_t id = 0;
    bool enabled = true;
    std::string reason;
    std::string help;
};

struct FormState {
    bool open = false;
    std::int32_t currentTurn = 0;
    std::int32_t currentYear = 0;
    std::int32_t retirementTurn = 0;
    std::int32_t retirementYear = 0;
    std::int32_t turnMinimum = 0;
    std::int32_t turnMaximum = 0;
    std::string retirementWarning;
    bool readOnly = false;
    std::string readOnlyReason;
    bool compressed = false;
    bool modified = false;
    std::vector<CivRow> civs;
    std::vector<VictoryRow> victory;
    bool multi = false;
    std::vector<ControlRow> controls;
    std::string lossQuestion;
    bool canUndo = false;
    bool canRedo = false;
    std::string undoTitle;
    std::string redoTitle;
    std::string rulesFile;     // the name of the rules file given; empty when none
    std::string namesFrom;     // "save", "file", "game folder" or "none"
    std::string rulesRefusal;  // why the rules file given does not name this save
    std::string goldKeyCharacters;  // what the gold box takes from the keyboard
};

const char* namesFromName(CMarrowDoc::NamesSource source)
{
    switch (source) {
    case CMarrowDoc::NamesSource::Save:
        return "save";
    case CMarrowDoc::NamesSource::GivenFile:
        return "file";
    case CMarrowDoc::NamesSource::GameFolder:
        return "game folder";
    case CMarrowDoc::NamesSource::None:
        break;
    }
    return "none";
}

class Session {
public:
    Session()
    {
        // No game installation is reachable from a page.
        doc_.SetInstallFolderFinder([] { return std::optional<std::filesystem::path>(); });
    }

    ~Session() { doc_.RemoveChangeObserver(observer_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens a file's bytes (a Uint8Array). The result: {ok, message, reason, messages};
    // message is the document's own refusal, reason says in words why the file is no save,
    // messages what the load reported.
    val open(const val& bytes)
    {
        model_.reset();
        map_.reset();
        CollectingSink sink;
        bool ok = false;
        std::string message;
        std::string reason;
        const auto size = bytes["length"].as<std::size_t>();
        if (size > kMaxImageSize) {
            message = describe(FileFailure::TooLarge);
        } else try {
            // One copy, straight into the memory the document keeps.
            platform::ImageBuffer stored(size);
            val(emscripten::typed_memory_view(size, stored.data())).call<void>("set", bytes);
            FileImage image = imageFromStoredBytes(std::move(stored), size);
            // Said of the expanded bytes: a compressed rules file is a rules file.
            reason = refusalReason(image.view());
            ok = doc_.OpenImage(std::move(image), sink);
        } catch (const std::bad_alloc&) {
            message = "Not enough memory to open this file.";
        } catch (const FileError& error) {
            message = describe(error.cause());
            reason = message;
        }
        if (ok)
            model_ = std::make_unique<FormModel>(doc_, decodeName);
        else if (message.empty())
            message = CMarrowDoc::kInvalidSaveMessage;

        val result = val::object();
        result.set("ok", ok);
        result.set("message", message);
        result.set("reason", ok ? std::string() : reason.empty() ? message : reason);
        std::vector<std::string> messages;
        for (const std::string& said : sink.messages)
            messages.push_back(printable(said));
        result.set("messages", stringList(messages));
        return result;
    }

    // Lets go of the open document, its form and its map. The page calls it while it
    // reads the next file, so that freeing a large save overlaps the read.
    void close()
    {
        model_.reset();
        map_.reset();
        doc_.DeleteContents();
    }

    // A rules file's bytes (a Uint8Array, compressed or not), for the names of saves
    // whose own rules have none: {taken, rulesFile, refusal}. It names the open save at
    // once where it fits and every save opened after it; one that does not fit the open
    // save is refused and the one given before stays (CMarrowDoc::GiveRulesFile).
    val giveRules(const val& bytes, const std::string& name)
    {
        val result = val::object();
        std::string refusal;
        bool taken = false;
        bool rulesFile = false;
        const auto size = bytes["length"].as<std::size_t>();
        if (size > kMaxImageSize) {
            refusal = name + " is far too large to be a rules file.";
        } else try {
            platform::ImageBuffer stored(size);
            val(emscripten::typed_memory_view(size, stored.data())).call<void>("set", bytes);
            const FileImage image = imageFromStoredBytes(std::move(stored), size);
            const CMarrowDoc::RulesAnswer answer = doc_.GiveRulesFile(name, image.view());
            taken = answer.taken;
            rulesFile = answer.rulesFile;
            refusal = answer.refusal;
            namesChanged();
        } catch (const std::bad_alloc&) {
            refusal = "Not enough memory to read " + name + ".";
        }
        result.set("taken", taken);
        result.set("rulesFile", rulesFile);
        result.set("refusal", printable(refusal));
        return result;
    }

    void forgetRules()
    {
        doc_.ForgetRulesFile();
        namesChanged();
    }

    // Everything the form shows.
    [[nodiscard]] FormState state() const
    {
        FormState out;
        out.rulesFile = doc_.GivenRulesName();
        if (!model_)
            return out;
        out.namesFrom = namesFromName(doc_.RulesSourceOfNames());
        out.rulesRefusal = printable(doc_.GivenRulesRefusal());
        const FormModel& model = *model_;
        out.open = true;
        out.currentTurn = model.currentTurn();
        out.currentYear = model.currentYear();
        out.retirementTurn = model.retirementTurn();
        out.retirementYear = model.retirementYear();
        out.turnMinimum = model.retirementTurnMinimum();
        out.turnMaximum = model.retirementTurnMaximum();
        out.retirementWarning = model.retirementWarning();
        out.readOnly = model.readOnly();
        out.readOnlyReason = printable(model.readOnlyReason());
        out.compressed = doc_.WasCompressed();
        out.modified = doc_.IsModified();
        int position = 0;
        for (const FormCiv& civ : model.civilisations())
            out.civs.push_back({civ.name, civ.gold, civ.isPlayer, civ.slot, model.playerBoxEnabled(position++)});
        out.goldKeyCharacters = std::string(FormModel::kGoldKeyCharacters);
        for (const FormVictory& condition : model.victoryConditions())
            out.victory.push_back({static_cast<std::int32_t>(condition.control), condition.key, condition.label, condition.on});
        out.multi = model.multi();
        // Keyed by the controls' ids, as the page's elements are; help in the player's
        // words, written once in the model.
        for (const FormControl control : kControls) {
            const FormAvailability availability = model.availability(control);
            out.controls.push_back({static_cast<std::int32_t>(control), availability.enabled, printable(availability.reason),
                                    model.help(control).toolTip});
        }
        out.lossQuestion = marrow::lossQuestion(doc_);
        out.canUndo = model.canUndo();
        out.canRedo = model.canRedo();
        out.undoTitle = model.undoTitle();
        out.redoTitle = model.redoTitle();
        return out;
    }

    ChangeAnswer setGold(int civ, const std::string& text) { return ifOpen([&] { return model_->enterGold(civ, text); }); }

    // One step of the arrows from the turn the box shows (the one held when it shows none).
    ChangeAnswer stepRetirementTurn(const std::string& shown, int delta)
    {
        return ifOpen([&] {
            return model_->stepRetirementTurn(parseFormInteger(shown).value_or(model_->retirementTurn()), delta);
        });
    }

    ChangeAnswer setRetirementTurn(const std::string& text)
    {
        return ifOpen([&] { return model_->enterRetirementTurn(text); });
    }

    ChangeAnswer setVictory(const std::string& key, bool on)
    {
        return ifOpen([&] { return model_->setVictory(std::string_view(key), on); });
    }

    ChangeAnswer setMulti(bool on) { return ifOpen([&] { return model_->setMulti(on); }); }

    ChangeAnswer changeSeed(double milliseconds)
    {
        // Milliseconds kept to 32 bits, as the desktop's clock gives them.
        const auto seed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds));
        return ifOpen([&] { return model_->changeSeed(seed); });
    }

    ChangeAnswer choosePlayer(int civ) { return ifOpen([&] { return model_->choosePlayer(civ); }); }

    ChangeAnswer undo()
    {
        return ifOpen([&] { return model_->undo() ? FormAnswer{} : FormAnswer{false, 0, "Nothing to undo."}; });
    }

    ChangeAnswer redo()
    {
        return ifOpen([&] { return model_->redo() ? FormAnswer{} : FormAnswer{false, 0, "Nothing to redo."}; });
    }

    // The saved file's bytes: {ok, bytes, message, state}. The document stays modified
    // until the page has written them and hands state back to markSaved.
    val save()
    {
        val result = val::object();
        std::string message;
        if (!model_) {
            message = "No save is open.";
        } else if (model_->readOnly()) {
            message = model_->readOnlyReason();
        } else {
            try {
                const History::State state = doc_.SavedState();
                result.set("bytes", bytesToJs(composeSaveFile(doc_)));
                // A history state is a count; a double carries it exactly far beyond any session.
                result.set("state", static_cast<double>(state));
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

    // The bytes composed for state are written: that state is what the file holds.
    bool markSaved(double state)
    {
        if (!model_)
            return false;
        doc_.MarkSaved(static_cast<History::State>(state));
        return doc_.IsModified();
    }

    // The game's four tables, as marrow-cli list gives them: {open, stopped, civilisations,
    // tables}; civilisations are the filter's choices [{slot, name}], tables {civs, cities,
    // units, techs}. With a slot (0-31), only what `--civ SLOT` lists; -1 for all.
    [[nodiscard]] val gameTables(int civ) const
    {
        val out = val::object();
        out.set("open", model_ != nullptr);
        if (!model_)
            return out;
        const GameContents game = readGame(doc_, *model_);
        const std::optional<std::int32_t> only = civ >= 0 ? std::optional<std::int32_t>(civ) : std::nullopt;
        val choices = val::array();
        for (const GameCivilisation& row : game.civilisations) {
            val choice = val::object();
            choice.set("slot", row.slot);
            choice.set("name", row.name);
            choices.call<void>("push", choice);
        }
        val tables = val::object();
        tables.set("civs", tableToJs(game, GameList::Civilisations, only));
        tables.set("cities", tableToJs(game, GameList::Cities, only));
        tables.set("units", tableToJs(game, GameList::Units, only));
        tables.set("techs", tableToJs(game, GameList::Technologies, only));
        out.set("stopped", printable(stoppedNote(game)));
        out.set("civilisations", choices);
        out.set("editing", editing(game));
        out.set("tables", tables);
        return out;
    }

    // A technology made known to slot: {refusal} or {noChange} in the model's words,
    // {question: {kind, count, names, text, action}} when it needs prerequisites and
    // withPrerequisites is false, else what it changed: {said, changes} (the lines, as
    // marrow-cli edit prints them, and the change events).
    val grantTech(int slot, int tech, bool withPrerequisites)
    {
        return gameEdit([&](const GameEditor& editor) { return editor.grantTech(slot, tech, extra(withPrerequisites)); });
    }

    // The same for making it unknown, with the known technologies that need it.
    val revokeTech(int slot, int tech, bool withDependents)
    {
        return gameEdit([&](const GameEditor& editor) { return editor.revokeTech(slot, tech, extra(withDependents)); });
    }

    val grantEra(int slot, int era, bool withPrerequisites)
    {
        return gameEdit([&](const GameEditor& editor) { return editor.grantEra(slot, era, extra(withPrerequisites)); });
    }

    val setBuilding(int city, int building, bool present)
    {
        return gameEdit([&](const GameEditor& editor) { return GameEdit{editor.setBuilding(city, building, present), {}}; });
    }

    // field: "experience" (a level's index), "damage", "type" (a type's index) or "owner" (a slot).
    val setUnit(int unit, const std::string& field, int value)
    {
        return gameEdit([&](const GameEditor& editor) {
            const std::optional<UnitField> named = unitFieldNamed(field);
            return GameEdit{named ? editor.setUnit(unit, *named, value)
                                  : later::EditPlan::refuse("A unit's field is experience, damage, type or owner."), {}};
        });
    }

    val revealMap(int slot)
    {
        return gameEdit([&](const GameEditor& editor) { return GameEdit{editor.revealMap(slot), {}}; });
    }

    // Whether every copy of the game's facts agrees: {refusal} when they cannot be
    // compared, else {agree, lines}, a line per disagreement as marrow-cli check prints it.
    [[nodiscard]] val check() const
    {
        val out = val::object();
        if (!model_) {
            out.set("refusal", std::string("No save is open."));
            return out;
        }
        const GameContents game = readGame(doc_, *model_);
        const GameEditor editor(doc_, game);
        if (const std::string refusal = editor.checkRefusal(); !refusal.empty()) {
            out.set("refusal", printable(refusal));
            return out;
        }
        const std::vector<std::string> lines = editor.checkReport();
        out.set("agree", lines.empty());
        out.set("summary", GameEditor::checkSummary(lines.size()));
        out.set("lines", stringList(lines));
        return out;
    }

    // The open save's map as {ok, why, width, height, scale, bytes, legend}: RGBA rows at
    // the largest scale (up to 8 pixels per half square) whose picture is at most
    // kMapWidth pixels wide; why says in words why there is none; legend lists the
    // civilisations that own something, with their colours, then the terrains. The map is
    // kept for squareAt until the next file opens; it reads the document, never edits.
    [[nodiscard]] val worldMap()
    {
        val out = val::object();
        std::string why;
        map_.reset();
        try {
            map::MapReading reading = model_ ? map::readWorldMap(doc_) : map::MapReading{{}, "No save is open."};
            why = printable(reading.why);
            if (reading.map) {
                const std::int32_t scale = std::clamp<std::int32_t>(kMapWidth / (reading.map->width() + 1), 1, 8);
                if (const std::optional<map::MapPicture> picture = map::renderMap(*reading.map, scale)) {
                    out.set("width", picture->width);
                    out.set("height", picture->height);
                    out.set("scale", scale);
                    out.set("bytes", bytesToJs(picture->rgba));
                    map_ = std::move(reading.map);
                    out.set("legend", legend(*map_));
                    out.set("mapWidth", map_->width());
                    out.set("mapHeight", map_->height());
                } else {
                    why = "This map is too large to draw.";
                }
            }
        } catch (const std::bad_alloc&) {
            why = "Not enough memory to draw this map.";
        }
        out.set("ok", why.empty());
        out.set("why", why);
        return out;
    }

    // What the square at a point of the picture says, the point given in half squares
    // (pixels / scale), as the desktop's tooltip: {x, y, lines}; null outside every square.
    [[nodiscard]] val squareAtPoint(double u, double v) const
    {
        if (!map_)
            return val::null();
        const auto square = map::squareAtPoint(*map_, u, v);
        return square ? squareAt(square->x, square->y) : val::null();
    }

    // The same of square (x, y); null where there is none.
    [[nodiscard]] val squareAt(std::int32_t x, std::int32_t y) const
    {
        if (!map_)
            return val::null();
        const std::optional<map::SquareInfo> info = map_->describe(x, y);
        if (!info)
            return val::null();
        const NameEncoding encoding = map_->nameEncoding();
        std::vector<std::string> lines;
        lines.push_back("(" + std::to_string(info->x) + ", " + std::to_string(info->y) + ") "
                        + std::string(map::terrainName(info->terrain)));
        if (info->owner != 0)
            lines.push_back("Owner: " + ownerText(info->owner, info->ownerName, encoding));
        if (info->resource >= 0)
            lines.push_back("Resource: " + (info->resourceName.empty() ? "number " + std::to_string(info->resource)
                                                                       : decodeName(info->resourceName, encoding)));
        if (info->hasCity)
            lines.push_back("City: " + decodeName(info->cityName, encoding));
        if (info->hasColony)
            lines.push_back("Colony of " + ownerText(info->colonyOwner, info->colonyOwnerName, encoding));
        val out = val::object();
        out.set("x", info->x);
        out.set("y", info->y);
        out.set("lines", stringList(lines));
        return out;
    }

private:
    static constexpr std::int32_t kMapWidth = 1024;

    // The names shown changed. An early save may have been read again with them: its
    // form is made anew, as for an opened file.
    void namesChanged()
    {
        if (!model_)
            return;
        if (doc_.Later() != nullptr)
            model_->refreshNames();
        else
            model_ = std::make_unique<FormModel>(doc_, decodeName);
        map_.reset();
    }

    static ExtraTechs extra(bool take) { return take ? ExtraTechs::Take : ExtraTechs::Ask; }

    // What the game's editors on the page need besides the tables: {reason} why none can
    // be used (empty when they can), the civilisations whose technologies, era and map may
    // change [{slot, name}], the listed civilisations a unit may go to (owners), the names
    // the editors choose from, and each city's buildings
    // by index {id: [index]}.
    [[nodiscard]] val editing(const GameContents& game) const
    {
        const GameEditor editor(doc_, game);
        val out = val::object();
        out.set("reason", printable(editor.unavailableReason()));
        out.set("checkReason", printable(editor.checkRefusal()));
        val civs = val::array();
        for (const GameCivilisation& civ : game.civilisations) {
            if (!editor.civilisationRefusal(civ.slot).empty())
                continue;
            val entry = val::object();
            entry.set("slot", civ.slot);
            entry.set("name", civ.name);
            civs.call<void>("push", entry);
        }
        out.set("civilisations", civs);
        val owners = val::array();
        for (const FormCiv& civ : model_->civilisations()) {
            val entry = val::object();
            entry.set("slot", civ.slot);
            entry.set("name", civ.name);
            owners.call<void>("push", entry);
        }
        out.set("owners", owners);
        out.set("experienceLevels", stringList(game.experienceLevels));
        out.set("unitTypes", stringList(game.unitTypes));
        out.set("eras", stringList(game.eras));
        val buildings = val::array();
        for (const GameBuilding& building : game.buildings) {
            val entry = val::object();
            entry.set("name", building.name);
            entry.set("wonder", building.greatWonder || building.smallWonder);
            buildings.call<void>("push", entry);
        }
        out.set("buildings", buildings);
        val cities = val::object();
        for (const GameCity& city : game.cities) {
            if (!city.id)
                continue;
            val present = val::array();
            for (const std::int32_t building : city.buildings)
                present.call<void>("push", building);
            cities.set(std::to_string(*city.id), present);
        }
        out.set("cityBuildings", cities);
        return out;
    }

    // Plans an edit of the game with the copies' rules and, unless it is refused, a
    // no-change or a question, executes it as one command of the document's history.
    template <class Plan>
    val gameEdit(Plan planned)
    {
        val out = val::object();
        if (!model_) {
            out.set("refusal", std::string("No save is open."));
            return out;
        }
        const GameContents game = readGame(doc_, *model_);
        const GameEdit edit = planned(GameEditor(doc_, game));
        if (edit.question) {
            val question = val::object();
            question.set("kind", std::string(edit.question->kind == TechQuestion::Kind::Grant ? "grant" : "remove"));
            question.set("count", edit.question->count);
            question.set("names", stringList(edit.question->names));
            question.set("text", edit.question->text);
            question.set("action", edit.question->action);
            out.set("question", question);
            return out;
        }
        if (edit.plan.refused()) {
            out.set("refusal", printable(edit.plan.refusal));
            return out;
        }
        if (!edit.plan.noChange.empty()) {
            out.set("noChange", printable(edit.plan.noChange));
            return out;
        }
        caused_.clear();
        if (!doc_.EditGame(edit.plan.stores)) {
            out.set("refusal", std::string("The save is not open for changes."));
            return out;
        }
        std::vector<std::string> said;
        for (const later::PlannedChange& change : edit.plan.changes)
            said.push_back(GameEditor::changeLine(change));
        out.set("said", stringList(said));
        val events = val::array();
        for (const ChangeReport& report : caused_) {
            val event = val::object();
            event.set("kind", report.kind);
            event.set("slot", report.slot);
            event.set("victoryBit", report.victoryBit);
            event.set("direction", report.direction);
            events.call<void>("push", event);
        }
        caused_.clear();
        out.set("changes", events);
        return out;
    }

    // Named as the form names a civilisation whose race has no name, as on the desktop.
    static std::string ownerText(std::int32_t slot, const std::string& name, NameEncoding encoding)
    {
        return name.empty() ? "Civilisation " + std::to_string(slot)
                            : decodeName(name, encoding) + " (slot " + std::to_string(slot) + ")";
    }

    static val colour(map::Rgba rgba)
    {
        val out = val::array();
        out.call<void>("push", rgba.r);
        out.call<void>("push", rgba.g);
        out.call<void>("push", rgba.b);
        return out;
    }

    // The legend as the desktop's map window gives it: [{group, name, colour}].
    static val legend(const map::WorldMap& map)
    {
        val entries = val::array();
        const auto entry = [&](const char* group, const std::string& name, map::Rgba rgba) {
            val item = val::object();
            item.set("group", std::string(group));
            item.set("name", name);
            item.set("colour", colour(rgba));
            entries.call<void>("push", item);
        };
        for (const map::Owner& owner : map.owners())
            entry("civilisations", ownerText(owner.slot, owner.name, map.nameEncoding()), map::ownerColour(owner.slot));
        for (std::size_t t = 0; t + 1 < map::kTerrainCount; ++t) {
            const auto terrain = static_cast<map::Terrain>(t);
            entry("terrain", std::string(map::terrainName(terrain)), map::terrainColour(terrain));
        }
        entry("terrain", "River", map::kRiverColour);
        entry("terrain", "City", map::kCityColour);
        entry("terrain", "Colony", map::kColonyColour);
        return entries;
    }

    // Runs a change of the model and reports it with the change events it caused.
    template <class Change>
    ChangeAnswer ifOpen(Change change)
    {
        ChangeAnswer answer;
        if (!model_) {
            answer.accepted = false;
            answer.refusal = "No save is open.";
            return answer;
        }
        caused_.clear();
        const FormAnswer given = change();
        answer.accepted = given.accepted;
        answer.value = given.value;
        answer.refusal = printable(given.refusal);
        answer.changes = std::move(caused_);
        caused_.clear();
        return answer;
    }

    CMarrowDoc doc_;
    // Built for each opened file; it refers to the document.
    std::unique_ptr<FormModel> model_;
    // The open save's map once drawn, for what its squares say.
    std::optional<map::WorldMap> map_;
    // The change events of the call being answered.
    std::vector<ChangeReport> caused_;
    int observer_ = doc_.AddChangeObserver([this](const DocumentChange& change) {
        caused_.push_back({kindName(change.kind), change.slot, change.victoryBit, directionName(change.direction)});
    });
};

} // namespace marrow::web

EMSCRIPTEN_BINDINGS(marrow)
{
    using namespace marrow::web;
    emscripten::value_object<ChangeReport>("ChangeReport")
        .field("kind", &ChangeReport::kind)
        .field("slot", &ChangeReport::slot)
        .field("victoryBit", &ChangeReport::victoryBit)
        .field("direction", &ChangeReport::direction);
    emscripten::value_object<ChangeAnswer>("ChangeAnswer")
        .field("accepted", &ChangeAnswer::accepted)
        .field("value", &ChangeAnswer::value)
        .field("refusal", &ChangeAnswer::refusal)
        .field("changes", &ChangeAnswer::changes);
    emscripten::value_object<CivRow>("CivRow")
        .field("name", &CivRow::name)
        .field("gold", &CivRow::gold)
        .field("isPlayer", &CivRow::isPlayer)
        .field("slot", &CivRow::slot)
        .field("playerBoxEnabled", &CivRow::playerBoxEnabled);
    emscripten::value_object<VictoryRow>("VictoryRow")
        .field("id", &VictoryRow::id)
        .field("key", &VictoryRow::key)
        .field("label", &VictoryRow::label)
        .field("on", &VictoryRow::on);
    emscripten::value_object<ControlRow>("ControlRow")
        .field("id", &ControlRow::id)
        .field("enabled", &ControlRow::enabled)
        .field("reason", &ControlRow::reason)
        .field("help", &ControlRow::help);
    emscripten::value_object<FormState>("FormState")
        .field("open", &FormState::open)
        .field("currentTurn", &FormState::currentTurn)
        .field("currentYear", &FormState::currentYear)
        .field("retirementTurn", &FormState::retirementTurn)
        .field("retirementYear", &FormState::retirementYear)
        .field("turnMinimum", &FormState::turnMinimum)
        .field("turnMaximum", &FormState::turnMaximum)
        .field("retirementWarning", &FormState::retirementWarning)
        .field("readOnly", &FormState::readOnly)
        .field("readOnlyReason", &FormState::readOnlyReason)
        .field("compressed", &FormState::compressed)
        .field("modified", &FormState::modified)
        .field("civs", &FormState::civs)
        .field("victory", &FormState::victory)
        .field("multi", &FormState::multi)
        .field("controls", &FormState::controls)
        .field("lossQuestion", &FormState::lossQuestion)
        .field("canUndo", &FormState::canUndo)
        .field("canRedo", &FormState::canRedo)
        .field("undoTitle", &FormState::undoTitle)
        .field("redoTitle", &FormState::redoTitle)
        .field("rulesFile", &FormState::rulesFile)
        .field("namesFrom", &FormState::namesFrom)
        .field("rulesRefusal", &FormState::rulesRefusal)
        .field("goldKeyCharacters", &FormState::goldKeyCharacters);
    emscripten::register_vector<ChangeReport>("ChangeReports");
    emscripten::register_vector<CivRow>("CivRows");
    emscripten::register_vector<VictoryRow>("VictoryRows");
    emscripten::register_vector<ControlRow>("ControlRows");

    emscripten::class_<Session>("Session")
        .constructor<>()
        .function("open", &Session::open)
        .function("close", &Session::close)
        .function("state", &Session::state)
        .function("gameTables", &Session::gameTables)
        .function("worldMap", &Session::worldMap)
        .function("squareAtPoint", &Session::squareAtPoint)
        .function("squareAt", &Session::squareAt)
        .function("setGold", &Session::setGold)
        .function("stepRetirementTurn", &Session::stepRetirementTurn)
        .function("setRetirementTurn", &Session::setRetirementTurn)
        .function("setVictory", &Session::setVictory)
        .function("setMulti", &Session::setMulti)
        .function("changeSeed", &Session::changeSeed)
        .function("choosePlayer", &Session::choosePlayer)
        .function("undo", &Session::undo)
        .function("redo", &Session::redo)
        .function("save", &Session::save)
        .function("markSaved", &Session::markSaved)
        .function("giveRules", &Session::giveRules)
        .function("forgetRules", &Session::forgetRules)
        .function("grantTech", &Session::grantTech)
        .function("revokeTech", &Session::revokeTech)
        .function("grantEra", &Session::grantEra)
        .function("setBuilding", &Session::setBuilding)
        .function("setUnit", &Session::setUnit)
        .function("revealMap", &Session::revealMap)
        .function("check", &Session::check);
}
