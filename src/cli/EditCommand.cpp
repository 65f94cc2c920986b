/*
 * Runs the edit subcommand: loads a save, applies the options in the order given and writes the
 * result once. Options that isGameOption() names are planned by planGameEdit() and stored with
 * EditGame(); the others go through apply() to the form's model. A bad argument throws Refusal,
 * which runEdit() turns into a message and the usage exit code. As saving comes after the loop, a
 * refusal leaves the output unwritten, whatever was already changed in memory. The game options'
 * changes are reported once the save has succeeded.
 */
#include "CliSupport.h"
#include "Commands.h"

#include "JsonText.h"
#include "document/FormModel.h"
#include "document/GameEdits.h"
#include "document/GameView.h"
#include "document/SaveDocument.h"
#include "text/NameDecoding.h"

#include <nlohmann/json.hpp>
#include "savefile/GameLimits.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

namespace marrow::cli {

namespace {

// The largest value of 32 unsigned bits, so that apply() can cast a checked seed to std::uint32_t
// without loss.
constexpr std::int64_t kMaxSeed = 4294967295;

// A refused argument: the option and its value as given, and why, in the model's words.
class Refusal {
public:
    Refusal(const CommandLine::GivenValue& given, std::string why)
        : message("--" + given.option + " " + given.value + ": " + std::move(why)) {}
    std::string message;
};

std::pair<std::string, std::string> splitAssignment(const CommandLine::GivenValue& given)
{
    // The first '=' splits, so the value may hold more of them. An empty name is refused but an
    // empty value is not: "3=" gives "3" and "", and the caller judges the rest.
    const std::size_t eq = given.value.find('=');
    if (eq == 0 || eq == std::string::npos)
        throw Refusal(given, "expected NAME=VALUE");
    return {given.value.substr(0, eq), given.value.substr(eq + 1)};
}

// Takes the exact lower-case words; "On" or "1" is refused rather than read as off.
bool parseSwitch(const CommandLine::GivenValue& given, const std::string& text)
{
    if (text == "on")
        return true;
    if (text == "off")
        return false;
    throw Refusal(given, "expected on or off, not '" + text + "'");
}

// A slot as marrow-cli info gives it: the one the civilisation's record stood in when the
// file was read, wherever an earlier --player has moved it since.
std::int32_t openedSlot(const CMarrowDoc& doc, const CommandLine::GivenValue& given, const std::string& text)
{
    const std::optional<std::int32_t> slot = parseFormInteger(text);
    if (!slot)
        throw Refusal(given, kNotAnIntegerMessage);
    // In "--player 3 --gold 3=500" both options therefore mean the civilisation that stood in slot
    // 3 at the start.
    return doc.CurrentSlotOf(*slot);
}

// Turns the model's refusal into the exception that ends the command. Call it before using an
// answer's value, as apply() does for gold.
void take(const CommandLine::GivenValue& given, const FormAnswer& answer)
{
    if (!answer.accepted)
        throw Refusal(given, answer.refusal);
}

// Chooses the path in runEdit(). A name added here needs its own branch in planGameEdit(), which
// takes whatever it does not test for as reveal-map. apply() ignores names it does not know, such
// as output.
bool isGameOption(const std::string& option)
{
    return option == "grant-tech" || option == "revoke-tech" || option == "grant-era" || option == "building"
        || option == "unit" || option == "reveal-map";
}

// For a number inside a longer value: the message quotes that part, and Refusal puts the whole
// option before it.
std::int32_t number(const CommandLine::GivenValue& given, const std::string& text)
{
    const std::optional<std::int32_t> value = parseFormInteger(text);
    if (!value)
        throw Refusal(given, "'" + text + "' is not a number");
    return *value;
}

std::string lowered(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A record named by its index or by its name as marrow-cli list gives it (letter case
// aside); a name that fits two records is refused.
std::int32_t named(const CommandLine::GivenValue& given, const std::string& text, const std::vector<std::string>& names,
                   const char* kind)
{
    // Digits alone are an index, so a record whose name is all digits is reached by its index
    // only. The empty test is there because all_of is true for an empty text. The index is not
    // compared with names here.
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return number(given, text);
    std::optional<std::int32_t> found;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (lowered(names[i]) != lowered(text))
            continue;
        // The search goes on after a match to find a second one; both indices are shown so that
        // the user can pick.
        if (found)
            throw Refusal(given, std::string("the name '") + text + "' fits more than one " + kind + " (" + std::to_string(*found)
                                     + " and " + std::to_string(i) + "); give the index");
        found = static_cast<std::int32_t>(i);
    }
    if (!found)
        throw Refusal(given, std::string("no ") + kind + " is named '" + text + "'");
    return *found;
}

// What game options changed, for the report printed after the save.
struct GameReport {
    // The option and its value without the dashes, such as "reveal-map 2".
    std::string option;
    later::EditPlan plan;
};

// A change to the game, planned as the editor's and the page's are; what more a
// technology edit needs is taken without asking, as the option says.
later::EditPlan planGameEdit(const CMarrowDoc& doc, const GameContents& game, const CommandLine::GivenValue& given)
{
    // This only plans; runEdit() stores the result. The editor is made anew for each option and so
    // starts from the document as the earlier options left it.
    const GameEditor editor(doc, game);
    if (std::string why = editor.unavailableReason(); !why.empty())
        throw Refusal(given, why);
    if (given.option == "grant-tech" || given.option == "revoke-tech" || given.option == "grant-era") {
        const auto [slotText, what] = splitAssignment(given);
        const std::int32_t slot = number(given, slotText);
        if (given.option == "grant-era")
            return editor.grantEra(slot, named(given, what, game.eras, "era"), ExtraTechs::Take).plan;
        // Copied in the order of game.techs, so that the position named() returns is the
        // technology's index.
        std::vector<std::string> names;
        for (const GameTech& tech : game.techs)
            names.push_back(tech.name);
        const std::int32_t tech = named(given, what, names, "technology");
        return given.option == "grant-tech" ? editor.grantTech(slot, tech, ExtraTechs::Take).plan
                                            : editor.revokeTech(slot, tech, ExtraTechs::Take).plan;
    }
    if (given.option == "building") {
        const auto [cityText, what] = splitAssignment(given);
        // The sign is the value's first character and the name is the rest: "5=+Granary" means
        // city 5, "Granary" and true for adding.
        if (what.empty() || (what[0] != '+' && what[0] != '-'))
            throw Refusal(given, "expected CITY=+BUILDING or CITY=-BUILDING");
        std::vector<std::string> names;
        for (const GameBuilding& building : game.buildings)
            names.push_back(building.name);
        return editor.setBuilding(number(given, cityText), named(given, what.substr(1), names, "building"), what[0] == '+');
    }
    if (given.option == "unit") {
        // Taken apart in two steps: "12:damage=3" gives the id 12, then "damage=3" is split at its
        // '='. rest is a copy without the id, so a refusal from splitAssignment() shows only that
        // remainder; the other refusals here show the whole value.
        const std::size_t colon = given.value.find(':');
        if (colon == std::string::npos || colon == 0)
            throw Refusal(given, "expected ID:FIELD=VALUE");
        const std::int32_t id = number(given, given.value.substr(0, colon));
        CommandLine::GivenValue rest = given;
        rest.value = given.value.substr(colon + 1);
        const auto [fieldText, value] = splitAssignment(rest);
        const std::optional<UnitField> field = unitFieldNamed(fieldText);
        if (!field)
            throw Refusal(given, "a unit's FIELD is experience, damage, type or owner");
        // Experience and type may be given by name, each from its own list; damage and owner are
        // plain numbers and leave the switch for the call below. Without a default, a compiler can
        // warn of a field that has no case.
        switch (*field) {
        case UnitField::Experience:
            return editor.setUnit(id, *field, named(given, value, game.experienceLevels, "experience level"));
        case UnitField::Type:
            return editor.setUnit(id, *field, named(given, value, game.unitTypes, "unit type"));
        case UnitField::Damage:
        case UnitField::Owner:
            break;
        }
        return editor.setUnit(id, *field, number(given, value));
    }
    // What remains is reveal-map, whose whole value is the slot.
    return editor.revealMap(number(given, given.value));
}

// One option's change, through the form's model as the editor's controls make it.
void apply(CMarrowDoc& doc, FormModel& form, const CommandLine::GivenValue& given)
{
    if (given.option == "gold") {
        const auto [slot, amount] = splitAssignment(given);
        // The slot is first looked up among the civilisations the form lists; the value of that
        // answer, not the slot, is what enterGold() takes. The amount is handed on as text.
        const FormAnswer listed = form.listedCivilisationInSlot(openedSlot(doc, given, slot));
        take(given, listed);
        take(given, form.enterGold(listed.value, amount));
    } else if (given.option == "player") {
        take(given, form.choosePlayerInSlot(openedSlot(doc, given, given.value)));
    } else if (given.option == "victory") {
        const auto [name, state] = splitAssignment(given);
        take(given, form.setVictory(std::string_view(name), parseSwitch(given, state)));
    } else if (given.option == "multi") {
        take(given, form.setMulti(parseSwitch(given, given.value)));
    } else if (given.option == "retirement-turn") {
        take(given, form.enterRetirementTurn(given.value));
    } else if (given.option == "seed") {
        // Read as 64 bits so that the range test sees the number whole: 4294967296 is refused
        // here, where a cast alone would make it 0.
        const std::optional<std::int64_t> seed = parseInteger(given.value);
        if (!seed || *seed < 0 || *seed > kMaxSeed)
            throw Refusal(given, formRangeMessage(0, kMaxSeed));
        take(given, form.changeSeed(static_cast<std::uint32_t>(*seed)));
    }
}

void printGameReports(const std::vector<GameReport>& reports, bool json)
{
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const GameReport& report : reports) {
            nlohmann::ordered_json changes = nlohmann::ordered_json::array();
            // nlohmann makes an object of a braced list whose elements are all pairs starting with
            // a string. The second key varies, as it is the change's own subjectKind.
            for (const later::PlannedChange& change : report.plan.changes)
                changes.push_back({{"what", change.what}, {change.subjectKind, change.subject}, {"from", change.from}, {"to", change.to}});
            list.push_back({{"option", "--" + report.option}, {"changes", changes}, {"noChange", !report.plan.noChange.empty()}});
        }
        // Printed even when no game option was given, as an empty array, so that --json still
        // yields JSON.
        printOut(indentedJson(list));
        return;
    }
    // A plan without changes prints nothing here; runEdit() has already told the reason.
    for (const GameReport& report : reports)
        for (const later::PlannedChange& change : report.plan.changes)
            printOut(GameEditor::changeLine(change) + "\n");
}

} // namespace

int runEdit(const std::vector<std::string>& arguments)
{
    CommandLine parser("Apply edits to a save file and write the result safely (OUT may be IN).");
    parser.addHelpOption();
    parser.addPositionalArgument("IN", "the save file to read");
    const auto range = [](std::int64_t low, std::int64_t high) { return std::to_string(low) + "-" + std::to_string(high); };
    // Joined from the table of conditions, so that one added there appears in the help too.
    std::string victoryKeys;
    for (const VictoryCondition& condition : kVictoryConditions)
        victoryKeys += (victoryKeys.empty() ? "" : ", ") + std::string(condition.key);
    // The long name stands last, as that is the one givenValues() reports and the functions above
    // compare with. An entry with {} as its value name is a switch: it has no given value and is
    // asked for with isSet().
    const std::vector<CommandOption> options = {
        {{"o", "output"}, "write the result to OUT", "OUT"},
        {{"gold"}, "set the treasury of the civilisation in SLOT to AMOUNT (" + range(kGoldMinimum, kGoldMaximum)
                       + "); SLOT is one the editor lists (in play, not the first), as marrow-cli info marks them; repeatable",
         "SLOT=AMOUNT"},
        {{"player"}, "make the civilisation in SLOT the human player's", "SLOT"},
        {{"victory"}, "switch a victory condition (" + victoryKeys + "); repeatable", "NAME=on|off"},
        {{"multi"}, "switch the Multi flag", "on|off"},
        {{"retirement-turn"}, "set the retirement date to the year of turn N ("
                                  + range(kEarlyRetirementTurnMinimum, kEarlyRetirementTurnMaximum)
                                  + "; for saves of the game's later versions the end turn, "
                                  + range(kLaterEndTurnMinimum, kLaterEndTurnMaximum) + ")",
         "N"},
        {{"seed"}, "set the random seed (" + range(0, kMaxSeed) + ")", "N"},
        {{"grant-tech"}, "make technology TECH (index or name, as marrow-cli list gives it) known to the civilisation in SLOT, with the prerequisites it lacks; later saves; repeatable", "SLOT=TECH"},
        {{"revoke-tech"}, "make TECH unknown to SLOT, with every known technology that needs it; repeatable", "SLOT=TECH"},
        {{"grant-era"}, "make every technology of ERA (index or name) known to SLOT, with what they need; repeatable", "SLOT=ERA"},
        {{"building"}, "add (+) or remove (-) BUILDING (index or name) in the city with id CITY; repeatable", "CITY=+BUILDING"},
        {{"unit"}, "set a unit's experience (LEVEL, index or name), damage, type (index or name) or owner (SLOT); repeatable",
         "ID:FIELD=VALUE"},
        {{"reveal-map"}, "show every square of the map to the civilisation in SLOT; repeatable", "SLOT"},
        {{"json"}, "print what the game options changed as JSON", {}},
        {{"compress"}, "write the save compressed", {}},
        {{"no-compress"}, "write the save uncompressed", {}},
    };
    for (const CommandOption& option : options)
        parser.addOption(option);
    addRulesOption(parser);
    // A result here is an exit code and means that the command ends now.
    if (const auto done = parseArguments(parser, arguments, "edit"))
        return *done;
    const std::vector<std::string>& inputs = parser.positionalArguments();
    // parse() does not check how many arguments there are or which options are required, so this
    // does.
    if (inputs.size() != 1 || !parser.isSet("output")) {
        printError("marrow-cli edit: expected IN and -o OUT");
        return kExitUsage;
    }

    if (parser.isSet("compress") && parser.isSet("no-compress")) {
        printError("marrow-cli edit: --compress and --no-compress exclude each other");
        return kExitUsage;
    }
    // Both at once were ruled out above, so the order of the two tests does not matter.
    const Compression compression = parser.isSet("compress") ? Compression::Compressed
        : parser.isSet("no-compress")                          ? Compression::Uncompressed
                                                               : Compression::AsOpened;

    CMarrowDoc doc;
    PrintingSink sink;
    if (!loadDocument(doc, inputs.front(), sink, &parser))
        return kExitFileError;
    if (doc.IsReadOnly()) {
        printError("marrow-cli edit: the save is read-only; nothing was written");
        return kExitFileError;
    }
    FormModel form(doc, decodeName);
    std::optional<GameContents> game;
    std::vector<GameReport> reports;
    try {
        // Each option works on what those before it have done, so their order on the command line
        // counts. The first refusal ends the loop.
        for (const CommandLine::GivenValue& given : parser.givenValues()) {
            if (!isGameOption(given.option)) {
                apply(doc, form, given);
                continue;
            }
            // Names are read once: no edit renames anything.
            if (!game)
                game = readGame(doc, form);
            later::EditPlan plan = planGameEdit(doc, *game, given);
            // A plan carries its refusal instead of throwing it; rethrown here, it ends the
            // command like a malformed argument does.
            if (plan.refused())
                throw Refusal(given, plan.refusal);
            // Nothing to change is no error: the reason is printed, EditGame() is not called and
            // the save is still written. The report below lists the option all the same.
            if (!plan.noChange.empty())
                printError("marrow-cli edit: --" + given.option + " " + given.value + ": no change: " + plan.noChange);
            else
                (void)doc.EditGame(plan.stores);
            // The plan is moved from here, so this has to follow the uses of its stores and
            // noChange.
            reports.push_back({given.option + " " + given.value, std::move(plan)});
        }
    } catch (const Refusal& refusal) {
        printError("marrow-cli edit: " + refusal.message);
        return kExitUsage;
    }
    // The form shows the same beside its boxes; the save is written all the same.
    if (const std::string warning = form.retirementWarning(); !warning.empty())
        printError("marrow-cli edit: warning: " + warning);

    // Asked after the edits, so that it describes the document about to be written. Unlike the
    // refusal below, it does not stop the save.
    if (const std::string loss = describeLoss(doc, compression); !loss.empty())
        printError("marrow-cli edit: warning: " + loss + " They will not be written.");

    // Looks at the document once all edits are in, and has to come before saveDocument() to keep a
    // refused result from being written.
    if (const std::string refusal = gameEditsRefusal(doc); !refusal.empty()) {
        printError("marrow-cli edit: " + refusal);
        return kExitFileError;
    }
    try {
        saveDocument(doc, parser.value("output"), compression);
    } catch (const FileError& error) {
        printError(std::string("marrow-cli: ") + error.what());
        return kExitFileError;
    }
    // Comes last, so that no change is reported when the save has failed.
    printGameReports(reports, parser.isSet("json"));
    return kExitOk;
}

} // namespace marrow::cli
