// The page's one way into the core: a session over one open document and its form model,
// exposed with embind. The page shows what the model answers and hands every change to
// it; the rules of the form live in the model, as they do for the desktop and the CLI.

#include "document/CMarrowDoc.h"
#include "document/FormModel.h"
#include "document/SaveDocument.h"
#include "map/MapImage.h"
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
#include <memory>
#include <new>
#include <optional>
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
    const std::string label(webLabel(encoding));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stored.data());
    return val::global("TextDecoder").new_(label).call<std::string>("decode", bytesToJs({bytes, stored.size()}));
}

constexpr FormControl kControls[] = {
    FormControl::CurrentYear, FormControl::CurrentTurn, FormControl::RetirementTurn, FormControl::RetirementSpin,
    FormControl::RetirementYear, FormControl::Civilisations, FormControl::Player, FormControl::Gold,
    FormControl::Domination, FormControl::Diplomatic, FormControl::Cultural, FormControl::SpaceRace,
    FormControl::Conquest, FormControl::ChangeSeed, FormControl::Multi};

val availabilityToJs(const FormAvailability& availability)
{
    val out = val::object();
    out.set("enabled", availability.enabled);
    out.set("reason", availability.reason);
    return out;
}

} // namespace

class Session {
public:
    Session()
    {
        // No game installation is reachable from a page.
        doc_.SetInstallFolderFinder([] { return std::optional<std::filesystem::path>(); });
    }

    // Opens a file's bytes (a Uint8Array). The result: {ok, message, messages}; message is
    // what the page shows when the file is refused, messages what the load reported.
    val open(const val& bytes)
    {
        model_.reset();
        CollectingSink sink;
        bool ok = false;
        std::string message;
        const auto size = bytes["length"].as<std::size_t>();
        if (size > kMaxImageSize) {
            message = describe(FileFailure::TooLarge);
        } else try {
            // One copy, straight into the memory the document keeps.
            platform::ImageBuffer stored(size);
            val(emscripten::typed_memory_view(size, stored.data())).call<void>("set", bytes);
            ok = doc_.OpenImage(imageFromStoredBytes(std::move(stored), size), sink);
        } catch (const std::bad_alloc&) {
            message = "Not enough memory to open this file.";
        } catch (const FileError& error) {
            message = describe(error.cause());
        }
        if (ok)
            model_ = std::make_unique<FormModel>(doc_, decodeName);
        else if (message.empty())
            message = CMarrowDoc::kInvalidSaveMessage;

        val result = val::object();
        result.set("ok", ok);
        result.set("message", message);
        result.set("messages", stringList(sink.messages));
        return result;
    }

    // Everything the form shows, as one object.
    [[nodiscard]] val state() const
    {
        val out = val::object();
        if (!model_)
            return out;
        const FormModel& model = *model_;
        out.set("currentTurn", model.currentTurn());
        out.set("currentYear", model.currentYear());
        out.set("retirementTurn", model.retirementTurn());
        out.set("retirementYear", model.retirementYear());
        out.set("turnMinimum", model.retirementTurnMinimum());
        out.set("turnMaximum", model.retirementTurnMaximum());
        out.set("retirementWarning", model.retirementWarning());
        out.set("readOnly", model.readOnly());
        out.set("readOnlyReason", model.readOnlyReason());
        out.set("compressed", doc_.WasCompressed());
        out.set("modified", doc_.IsModified());
        val civs = val::array();
        for (const FormCiv& civ : model.civilisations()) {
            val item = val::object();
            item.set("name", civ.name);
            item.set("gold", civ.gold);
            item.set("isPlayer", civ.isPlayer);
            civs.call<void>("push", item);
        }
        out.set("civs", civs);
        val victory = val::array();
        for (const FormVictory& condition : model.victoryConditions()) {
            val item = val::object();
            item.set("id", static_cast<int>(condition.control));
            item.set("key", condition.key);
            item.set("label", condition.label);
            item.set("on", condition.on);
            victory.call<void>("push", item);
        }
        out.set("victory", victory);
        out.set("multi", model.multi());
        // Keyed by the controls' ids, as the page's elements are.
        val availability = val::object();
        for (const FormControl control : {FormControl::RetirementTurn, FormControl::Player, FormControl::Gold,
                                          FormControl::Domination, FormControl::Diplomatic, FormControl::Cultural,
                                          FormControl::SpaceRace, FormControl::Conquest, FormControl::ChangeSeed,
                                          FormControl::Multi})
            availability.set(std::to_string(static_cast<int>(control)), availabilityToJs(model.availability(control)));
        out.set("availability", availability);
        // Each control's help in the player's words, written once in the model.
        val help = val::object();
        for (const FormControl control : kControls)
            help.set(std::to_string(static_cast<int>(control)), model.help(control).toolTip);
        out.set("help", help);
        out.set("lossQuestion", lossQuestion());
        return out;
    }

    // Each change answers "" when taken, else the one wording of its refusal.
    std::string setGold(int civ, const std::string& text) { return ifOpen([&] { return model_->enterGold(civ, text); }); }

    // One step of the arrows from the turn the box shows (the one held when it shows none).
    std::string stepRetirementTurn(const std::string& shown, int delta)
    {
        return ifOpen([&] {
            return model_->stepRetirementTurn(parseFormInteger(shown).value_or(model_->retirementTurn()), delta);
        });
    }

    std::string setRetirementTurn(const std::string& text)
    {
        return ifOpen([&] { return model_->enterRetirementTurn(text); });
    }

    std::string setVictory(const std::string& key, bool on)
    {
        return ifOpen([&] { return model_->setVictory(std::string_view(key), on); });
    }

    std::string setMulti(bool on) { return ifOpen([&] { return model_->setMulti(on); }); }

    std::string changeSeed(double milliseconds)
    {
        // Milliseconds kept to 32 bits, as the desktop's clock gives them.
        const auto seed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds));
        return ifOpen([&] { return model_->changeSeed(seed); });
    }

    std::string choosePlayer(int civ) { return ifOpen([&] { return model_->choosePlayer(civ); }); }

    // Commits the form and gives the saved file's bytes: {ok, bytes, message}.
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
                model_->commit();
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

    // The open save's map as {ok, why, width, height, bytes}: RGBA rows at the largest
    // scale (up to 8 pixels per half square) whose picture is at most kMapWidth pixels
    // wide; why says in words why there is none. The map reads the document, never edits.
    [[nodiscard]] val worldMap() const
    {
        val out = val::object();
        std::string why;
        try {
            const map::MapReading reading = model_ ? map::readWorldMap(doc_) : map::MapReading{{}, "No save is open."};
            why = reading.why;
            if (reading.map) {
                const std::int32_t scale = std::clamp<std::int32_t>(kMapWidth / (reading.map->width() + 1), 1, 8);
                if (const std::optional<map::MapPicture> picture = map::renderMap(*reading.map, scale)) {
                    out.set("width", picture->width);
                    out.set("height", picture->height);
                    out.set("bytes", bytesToJs(picture->rgba));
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

private:
    static constexpr std::int32_t kMapWidth = 1024;

    template <class Change>
    std::string ifOpen(Change change)
    {
        if (!model_)
            return "No save is open.";
        return change().refusal;
    }

    // The desktop's question before a save that would leave out what the reader did not take.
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
    // Built for each opened file; it refers to the document.
    std::unique_ptr<FormModel> model_;
};

} // namespace marrow::web

EMSCRIPTEN_BINDINGS(marrow)
{
    using marrow::web::Session;
    emscripten::class_<Session>("Session")
        .constructor<>()
        .function("open", &Session::open)
        .function("state", &Session::state)
        .function("worldMap", &Session::worldMap)
        .function("setGold", &Session::setGold)
        .function("stepRetirementTurn", &Session::stepRetirementTurn)
        .function("setRetirementTurn", &Session::setRetirementTurn)
        .function("setVictory", &Session::setVictory)
        .function("setMulti", &Session::setMulti)
        .function("changeSeed", &Session::changeSeed)
        .function("choosePlayer", &Session::choosePlayer)
        .function("save", &Session::save);
}
