#include "CliSupport.h"
#include "Commands.h"

#include "document/FormModel.h"
#include "document/SaveDocument.h"
#include "savefile/GameLimits.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

namespace marrow::cli {

namespace {

constexpr std::int64_t kMaxSeed = 4294967295;

std::string victoryKeys()
{
    std::string keys;
    for (const VictoryCondition& condition : kVictoryConditions)
        keys += (keys.empty() ? "" : ", ") + std::string(condition.key);
    return keys;
}

class UsageError {
public:
    explicit UsageError(std::string text) : message(std::move(text)) {}
    std::string message;
};

std::int64_t parseNumber(const std::string& text, std::int64_t low, std::int64_t high, const std::string& what)
{
    const std::optional<std::int64_t> value = parseInteger(text);
    if (!value || *value < low || *value > high)
        throw UsageError(what + " must be an integer from " + std::to_string(low) + " to " + std::to_string(high)
                         + ", not '" + text + "'");
    return *value;
}

bool parseSwitch(const std::string& text, const std::string& what)
{
    if (text == "on")
        return true;
    if (text == "off")
        return false;
    throw UsageError(what + " must be 'on' or 'off', not '" + text + "'");
}

std::pair<std::string, std::string> splitAssignment(const std::string& text, const std::string& option)
{
    const std::size_t eq = text.find('=');
    if (eq == 0 || eq == std::string::npos)
        throw UsageError("--" + option + " expects NAME=VALUE, not '" + text + "'");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

struct Edits {
    std::vector<std::pair<int, std::int32_t>> gold;
    std::optional<int> player;
    std::vector<std::pair<std::string, bool>> victory;
    std::optional<bool> multi;
    std::optional<std::int32_t> retirementTurn;
    std::optional<std::uint32_t> seed;
    Compression compression = Compression::AsOpened;
};

Edits parseEdits(const CommandLine& parser)
{
    Edits edits;
    for (const std::string& value : parser.values("gold")) {
        const auto [slot, amount] = splitAssignment(value, "gold");
        edits.gold.emplace_back(static_cast<int>(parseNumber(slot, 0, CMarrowDoc::kLeadSlotCount - 1, "--gold SLOT")),
                                static_cast<std::int32_t>(parseNumber(amount, kGoldMinimum, kGoldMaximum, "--gold AMOUNT")));
    }
    if (parser.isSet("player"))
        edits.player = static_cast<int>(parseNumber(parser.value("player"), 0, CMarrowDoc::kLeadSlotCount - 1, "--player"));
    for (const std::string& value : parser.values("victory")) {
        const auto [name, state] = splitAssignment(value, "victory");
        const std::string wanted = name;  // clang 14 cannot capture a structured binding
        const bool known = std::any_of(kVictoryConditions.begin(), kVictoryConditions.end(),
                                       [&wanted](const VictoryCondition& condition) { return wanted == condition.key; });
        if (!known)
            throw UsageError("unknown victory condition '" + name + "' (" + victoryKeys() + ")");
        edits.victory.emplace_back(name, parseSwitch(state, "--victory " + name));
    }
    if (parser.isSet("multi"))
        edits.multi = parseSwitch(parser.value("multi"), "--multi");
    // The range depends on the save's generation: checked once the save is loaded.
    if (parser.isSet("retirement-turn"))
        edits.retirementTurn = static_cast<std::int32_t>(parseNumber(parser.value("retirement-turn"),
            std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "--retirement-turn"));
    if (parser.isSet("seed"))
        edits.seed = static_cast<std::uint32_t>(parseNumber(parser.value("seed"), 0, kMaxSeed, "--seed"));
    if (parser.isSet("compress") && parser.isSet("no-compress"))
        throw UsageError("--compress and --no-compress exclude each other");
    if (parser.isSet("compress"))
        edits.compression = Compression::Compressed;
    if (parser.isSet("no-compress"))
        edits.compression = Compression::Uncompressed;
    return edits;
}

std::string slotList(const FormModel& form)
{
    std::string listed;
    for (const FormCiv& civ : form.civilisations())
        listed += (listed.empty() ? "" : ", ") + std::to_string(civ.slot);
    return listed.empty() ? std::string("none") : listed;
}

// Checks the edits that depend on the loaded save before anything changes.
void validateAgainst(const CMarrowDoc& doc, const FormModel& form, const Edits& edits)
{
    if (!doc.SupportsPlayerChoice() && edits.player)
        throw UsageError("--player is not supported yet for this kind of save (the game's later versions)");
    if (!doc.SupportsMulti() && edits.multi)
        throw UsageError("--multi is not supported for this kind of save (the game's later versions), which has no Multi flag");
    // The civilisations the form lists, and no other: slot 0 and those out of play keep
    // their gold.
    for (const auto& [slot, amount] : edits.gold)
        if (form.civilisationInSlot(slot) < 0)
            throw UsageError("--gold: slot " + std::to_string(slot)
                             + " is not a civilisation in play that Marrow lists (those are slots " + slotList(form) + ")");
    if (edits.retirementTurn) {
        if (const std::string locked = doc.RetirementTurnLockedReason(); !locked.empty())
            throw UsageError("--retirement-turn: " + locked);
        const CMarrowDoc::TurnRange range = doc.RetirementTurnRange();
        if (*edits.retirementTurn < range.minimum || *edits.retirementTurn > range.maximum)
            throw UsageError("--retirement-turn must be an integer from " + std::to_string(range.minimum) + " to "
                             + std::to_string(range.maximum) + " for this save, not '"
                             + std::to_string(*edits.retirementTurn) + "'");
    }
    if (edits.player) {
        const CLEAD* chosen = doc.LeadInSlot(*edits.player);
        if (!chosen || !chosen->IsLive())
            throw UsageError("--player: slot " + std::to_string(*edits.player) + " holds no live civilisation");
        if (*edits.player != 1 && *edits.player != doc.HumanSlot() && !doc.LeadInSlot(1))
            throw UsageError("--player: slot 1, the human player's, holds no civilisation");
    }
}

// The edits go through the form's model, as the editor's would, and are committed as a
// save from the editor commits them; the player's civilisation moves after that, taking
// its gold with it.
void apply(CMarrowDoc& doc, FormModel& form, const Edits& edits)
{
    for (const auto& [slot, amount] : edits.gold)
        (void)form.setGold(form.civilisationInSlot(slot), amount);
    for (const auto& [key, on] : edits.victory)
        (void)form.setVictory(key, on);
    if (edits.multi)
        (void)form.setMulti(*edits.multi);
    if (edits.retirementTurn)
        (void)form.setRetirementTurn(*edits.retirementTurn);
    if (edits.seed)
        (void)form.changeSeed(*edits.seed);
    form.commit();
    if (edits.player)
        doc.ChooseHumanPlayer(*edits.player);
}

} // namespace

int runEdit(const std::vector<std::string>& arguments)
{
    CommandLine parser("Apply edits to a save file and write the result safely (OUT may be IN).");
    parser.addHelpOption();
    parser.addPositionalArgument("IN", "the save file to read");
    const std::vector<CommandOption> options = {
        {{"o", "output"}, "write the result to OUT", "OUT"},
        {{"gold"}, "set the treasury of the civilisation in SLOT to AMOUNT (0-99999999); SLOT is one the editor lists (in play, not the first), as marrow-cli info marks them; repeatable", "SLOT=AMOUNT"},
        {{"player"}, "make the civilisation in SLOT the human player's", "SLOT"},
        {{"victory"}, "switch a victory condition (domination, spaceRace, diplomatic, conquest, cultural); repeatable", "NAME=on|off"},
        {{"multi"}, "switch the Multi flag", "on|off"},
        {{"retirement-turn"}, "set the retirement date to the year of turn N (0-2500; for saves of the game's later versions the end turn, 1-1000)", "N"},
        {{"seed"}, "set the random seed (0-4294967295)", "N"},
        {{"compress"}, "write the save compressed", {}},
        {{"no-compress"}, "write the save uncompressed", {}},
    };
    for (const CommandOption& option : options)
        parser.addOption(option);
    if (const auto done = parseArguments(parser, arguments, "edit"))
        return *done;
    const std::vector<std::string>& inputs = parser.positionalArguments();
    if (inputs.size() != 1 || !parser.isSet("output")) {
        printError("marrow-cli edit: expected IN and -o OUT");
        return kExitUsage;
    }

    Edits edits;
    try {
        edits = parseEdits(parser);
    } catch (const UsageError& error) {
        printError("marrow-cli edit: " + error.message);
        return kExitUsage;
    }

    CMarrowDoc doc;
    PrintingSink sink;
    if (!loadDocument(doc, inputs.front(), sink))
        return kExitFileError;
    if (doc.IsReadOnly()) {
        printError("marrow-cli edit: the save is read-only; nothing was written");
        return kExitFileError;
    }
    FormModel form(doc);
    try {
        validateAgainst(doc, form, edits);
    } catch (const UsageError& error) {
        printError("marrow-cli edit: " + error.message);
        return kExitUsage;
    }
    apply(doc, form, edits);
    // The form shows the same beside its boxes; the save is written all the same.
    if (const std::string warning = form.retirementWarning(); !warning.empty())
        printError("marrow-cli edit: warning: " + warning);

    const LoadLoss& loss = doc.GetLoadLoss();
    if (loss.droppedBytes != 0 || loss.discardedRecords != 0)
        printError("marrow-cli edit: warning: " + std::to_string(loss.droppedBytes)
                   + " bytes that Marrow does not understand and " + std::to_string(loss.discardedRecords)
                   + " damaged records will not be written");

    try {
        saveDocument(doc, parser.value("output"), edits.compression);
    } catch (const FileError& error) {
        printError(std::string("marrow-cli: ") + error.what());
        return kExitFileError;
    }
    return kExitOk;
}

} // namespace marrow::cli
