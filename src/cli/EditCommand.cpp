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

// A refused argument: the option and its value as given, and why, in the model's words.
class Refusal {
public:
    Refusal(const CommandLine::GivenValue& given, std::string why)
        : message("--" + given.option + " " + given.value + ": " + std::move(why)) {}
    std::string message;
};

std::pair<std::string, std::string> splitAssignment(const CommandLine::GivenValue& given)
{
    const std::size_t eq = given.value.find('=');
    if (eq == 0 || eq == std::string::npos)
        throw Refusal(given, "expected NAME=VALUE");
    return {given.value.substr(0, eq), given.value.substr(eq + 1)};
}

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
    return doc.CurrentSlotOf(*slot);
}

void take(const CommandLine::GivenValue& given, const FormAnswer& answer)
{
    if (!answer.accepted)
        throw Refusal(given, answer.refusal);
}

// One option's change, through the form's model as the editor's controls make it.
void apply(CMarrowDoc& doc, FormModel& form, const CommandLine::GivenValue& given)
{
    if (given.option == "gold") {
        const auto [slot, amount] = splitAssignment(given);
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
        const std::optional<std::int64_t> seed = parseInteger(given.value);
        if (!seed || *seed < 0 || *seed > kMaxSeed)
            throw Refusal(given, formRangeMessage(0, kMaxSeed));
        take(given, form.changeSeed(static_cast<std::uint32_t>(*seed)));
    }
}

} // namespace

int runEdit(const std::vector<std::string>& arguments)
{
    CommandLine parser("Apply edits to a save file and write the result safely (OUT may be IN).");
    parser.addHelpOption();
    parser.addPositionalArgument("IN", "the save file to read");
    const auto range = [](std::int64_t low, std::int64_t high) { return std::to_string(low) + "-" + std::to_string(high); };
    std::string victoryKeys;
    for (const VictoryCondition& condition : kVictoryConditions)
        victoryKeys += (victoryKeys.empty() ? "" : ", ") + std::string(condition.key);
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
        {{"compress"}, "write the save compressed", {}},
        {{"no-compress"}, "write the save uncompressed", {}},
    };
    for (const CommandOption& option : options)
        parser.addOption(option);
    addRulesOption(parser);
    if (const auto done = parseArguments(parser, arguments, "edit"))
        return *done;
    const std::vector<std::string>& inputs = parser.positionalArguments();
    if (inputs.size() != 1 || !parser.isSet("output")) {
        printError("marrow-cli edit: expected IN and -o OUT");
        return kExitUsage;
    }

    if (parser.isSet("compress") && parser.isSet("no-compress")) {
        printError("marrow-cli edit: --compress and --no-compress exclude each other");
        return kExitUsage;
    }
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
    FormModel form(doc);
    try {
        for (const CommandLine::GivenValue& given : parser.givenValues())
            apply(doc, form, given);
    } catch (const Refusal& refusal) {
        printError("marrow-cli edit: " + refusal.message);
        return kExitUsage;
    }
    // The form shows the same beside its boxes; the save is written all the same.
    if (const std::string warning = form.retirementWarning(); !warning.empty())
        printError("marrow-cli edit: warning: " + warning);

    if (const std::string loss = describeLoss(doc, compression); !loss.empty())
        printError("marrow-cli edit: warning: " + loss + " They will not be written.");

    try {
        saveDocument(doc, parser.value("output"), compression);
    } catch (const FileError& error) {
        printError(std::string("marrow-cli: ") + error.what());
        return kExitFileError;
    }
    return kExitOk;
}

} // namespace marrow::cli
