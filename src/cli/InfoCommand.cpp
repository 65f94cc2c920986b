/*
 * Loads one save and prints a summary of it as a single JSON object. runInfo checks the command
 * line before any file is read, loads the document, applies a chosen code page, builds the form
 * model and passes both to infoJson, which puts the object together from the smaller builders. A
 * document holds either an early or a later save: Later() returns null for an early one, and
 * Early() throws on a later one. The code that differs between the two therefore has to test
 * Later() before it touches Early().
 */
#include "CliSupport.h"
#include "Commands.h"
#include "JsonText.h"
#include "text/NameDecoding.h"

#include "document/FormModel.h"
#include "savefile/GameLimits.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace marrow::cli {

namespace {

using nlohmann::json;

// Which rules named the save: its own, a file given with --rules, the game folder's.
const char* rulesSourceName(CMarrowDoc::NamesSource source)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when NamesSource gains a value. None leaves the switch and takes the last return.
    switch (source) {
    case CMarrowDoc::NamesSource::Save:
        return "embedded";
    case CMarrowDoc::NamesSource::GivenFile:
        return "file";
    case CMarrowDoc::NamesSource::GameFolder:
        return "default";
    case CMarrowDoc::NamesSource::None:
        break;
    }
    return "none";
}

// The race names whole, as stored, in the document's code page.
json racesJson(const CMarrowDoc& doc)
{
    // Created as an array, so a document without race names gives an empty list and not null;
    // RaceNames() may return a null pointer.
    json races = json::array();
    if (const auto* names = doc.RaceNames())
        for (const auto& name : *names)
            races.push_back(decodeName(name, doc.RaceNameEncoding()));
    return races;
}

// The given rules file's name, where it is the one that names the save.
void addRulesFile(json& rules, const CMarrowDoc& doc)
{
    if (doc.RulesSourceOfNames() == CMarrowDoc::NamesSource::GivenFile)
        rules["file"] = doc.GivenRulesName();
}

// For early saves only: Early() throws std::logic_error on a later one, so infoJson calls this
// only when Later() is null.
json rulesJson(const CMarrowDoc& doc)
{
    const CBIC_& bic = doc.Early().Bic;
    // The library makes an object of a braced list when each item is a pair that starts with a
    // string. An item of another shape would silently turn the whole list into an array.
    json out{
        {"source", rulesSourceName(doc.RulesSourceOfNames())},
        {"techs", bic.GetTechCount()},
        {"buildings", bic.GetBldgCount()},
        {"unitTypes", bic.GetPrtoCount()},
        {"resources", bic.GetGoodCount()},
        {"ruleWord", bic.GetRuleWord()},
        {"encoding", webLabel(doc.RaceNameEncoding())},
        {"races", racesJson(doc)},
    };
    addRulesFile(out, doc);
    return out;
}

// A negative slot becomes null, while slot 0 stays a number, so a script must test for null and
// not for a false value.
json humanSlot(const CMarrowDoc& doc)
{
    const std::int32_t slot = doc.HumanSlot();
    return slot >= 0 ? json(slot) : json(nullptr);
}

// Every slot that holds a race, named as the form names it; listed says whether the
// form lists it (and so whether --gold may change it).
json civsJson(const FormModel& form)
{
    json civs = json::array();
    for (const FormCiv& civ : form.everyCivilisation()) {
        civs.push_back(json{
            {"slot", civ.slot},
            {"player", civ.player},
            {"race", civ.race},
            {"name", civ.name},
            {"gold", civ.gold},
            {"live", civ.live},
            {"listed", civ.listed},
        });
    }
    return civs;
}

// What the later generation's rules give: the layout counts, and the race names of the
// rules in force.
json laterRulesJson(const CMarrowDoc& doc)
{
    // Dereferenced without a test, so the caller must already know that Later() is not null;
    // infoJson does.
    const later::LaterSave& save = *doc.Later();
    const later::RulesBlock* rules = save.rules();
    // Takes a pointer to member, so one lambda serves each count below. Without a rules block the
    // count is null and not 0, which would read as an empty table.
    const auto count = [rules](std::int32_t later::RulesBlock::*field) {
        return rules != nullptr ? json(rules->*field) : json(nullptr);
    };
    json out{
        {"source", rulesSourceName(doc.RulesSourceOfNames())},
        {"techs", count(&later::RulesBlock::techCount)},
        {"buildings", count(&later::RulesBlock::bldgCount)},
        {"unitTypes", count(&later::RulesBlock::prtoCount)},
        {"resources", count(&later::RulesBlock::goodCount)},
        {"ruleWord", count(&later::RulesBlock::ruleWord)},
        {"encoding", webLabel(doc.RaceNameEncoding())},
        {"races", racesJson(doc)},
    };
    addRulesFile(out, doc);
    // The game folder's rules file that was not taken, and why: its names would not be this game's.
    if (const std::string& refused = save.rulesChoice().refusal(later::RulesOrigin::GameFolder); !refused.empty())
        out["refused"] = refused;
    return out;
}

// A later save lists whatever tags its layout holds, while an early one gives a fixed set of keys,
// including those whose count is 0.
json sectionsJson(const CMarrowDoc& doc)
{
    if (doc.Later() != nullptr) {
        // Created as an object, so a layout without sections still prints as an empty object and
        // not as null.
        json sections = json::object();
        for (const auto& [tag, count] : doc.Later()->layout().sections)
            sections[tag] = count;
        return sections;
    }
    const EarlySave& early = doc.Early();
    return json{
        {"LEAD", early.LeadCount()},
        {"WRLD", early.WrldList.size()},
        {"TILE", early.TileList.size()},
        {"CONT", early.ContList.size()},
        {"UNIT", early.UnitList.size()},
        {"CITY", early.CityList.size()},
        {"CLNY", early.ClnyList.size()},
        {"PALV", early.PalvList.size()},
    };
}

// Each condition of the table gets a key, so a cleared flag shows as false and is not left out.
// With bits 5, conditions whose bit is 1 or 4 come out true and one whose bit is 2 false; bits
// that no condition names are ignored.
json victoryJson(std::uint32_t bits)
{
    json victory = json::object();
    for (const VictoryCondition& condition : kVictoryConditions)
        victory[condition.key] = (bits & condition.bit) != 0;
    return victory;
}

json infoJson(const CMarrowDoc& doc, const FormModel& form, const std::vector<std::string>& messages)
{
    const later::LaterSave* later = doc.Later();
    // Only the chosen arm of each conditional is evaluated, which keeps Early() from being called,
    // and throwing, on a later save. The order of the keys here has no effect on the output, as
    // nlohmann::json sorts them.
    json info{
        {"generation", later != nullptr ? "later" : "early"},
        {"readOnly", doc.IsReadOnly()},
        {"formatVersion", later != nullptr ? later::kFormatVersion : doc.Early().FormatVersion},
        {"turn", doc.GetCurrentTurn()},
        {"year", doc.GetCurrentYear()},
        {"startYear", later != nullptr ? later->startYear() : doc.Early().StartYear},
        {"retirement", json{{"year", doc.GetRetirementYear()}, {"turn", doc.GetRetirementTurn()}}},
        {"victory", victoryJson(doc.GetVictoryFlags())},
        {"seed", doc.GetRandomSeed()},
        {"multi", doc.SupportsMulti() ? json(doc.IsMulti()) : json(nullptr)},
        {"rules", later != nullptr ? laterRulesJson(doc) : rulesJson(doc)},
        {"civs", civsJson(form)},
        {"human", humanSlot(doc)},
        {"sections", sectionsJson(doc)},
        {"compressed", doc.WasCompressed()},
        {"droppedBytes", doc.GetLoadLoss().droppedBytes},
        {"discardedRecords", doc.GetLoadLoss().discardedRecords},
        {"messages", messages},
    };
    // These two keys are present for a later save only, and readOnlyReason below only when the
    // document is read-only, so readers must allow for their absence.
    if (later != nullptr) {
        info["subVersion"] = later->layout().subVersion;
        info["yearCalendar"] = doc.YearCalendar() == CMarrowDoc::CalendarSource::Save ? "save" : "default";
    }
    if (doc.IsReadOnly())
        info["readOnlyReason"] = doc.ReadOnlyReason();
    return info;
}

} // namespace

int runInfo(const std::vector<std::string>& arguments)
{
    CommandLine parser("Print what Marrow reads from a save file, as one JSON object.");
    parser.addHelpOption();
    parser.addPositionalArgument("FILE", "the save file (.sav)");
    addEncodingOption(parser);
    addRulesOption(parser);
    // A filled result means the run ends here, with that value as the exit code.
    if (const auto done = parseArguments(parser, arguments, "info"))
        return *done;
    const std::vector<std::string>& files = parser.positionalArguments();
    if (files.size() != 1) {
        printError("marrow-cli info: expected exactly one FILE");
        return kExitUsage;
    }

    // Two optionals, one inside the other: the outer is empty when the option cannot be used, the
    // inner when no encoding was chosen, in which case the document's own is left alone.
    const auto encoding = chosenEncoding(parser, "info");
    if (!encoding)
        return kExitUsage;

    CMarrowDoc doc;
    PrintingSink sink;
    // What loading reports is gathered in the sink and goes into the object under messages.
    if (!loadDocument(doc, files.front(), sink, &parser))
        return kExitFileError;
    // Has to follow the load, because the document drops a chosen encoding whenever it reads an
    // image.
    if (*encoding)
        doc.SetRaceNameEncoding(**encoding);
    // Built after the code page is chosen: the model names the civilisations in it.
    const FormModel form(doc, decodeName);
    printOut(indentedJson(infoJson(doc, form, sink.messages)));
    return kExitOk;
}

} // namespace marrow::cli
