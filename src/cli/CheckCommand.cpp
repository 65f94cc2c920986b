// marrow-cli check: whether every copy the save keeps of a fact of the game agrees with
// the others, and where not, which copies hold what.

#include "CliSupport.h"
#include "Commands.h"
#include "JsonText.h"

#include "document/GameView.h"
#include "later/copies/GameCopies.h"

#include <nlohmann/json.hpp>

namespace marrow::cli {

namespace {

using Json = nlohmann::ordered_json;

// The second key is the disagreement's own subjectKind, so its name can differ from one entry to
// the next; ordered_json keeps the keys in the order given here.
Json disagreementJson(const later::Disagreement& disagreement)
{
    // Starting from an object prints {} rather than null when there are no copies; a name that
    // came twice would keep its last value.
    Json copies = Json::object();
    for (const auto& [name, value] : disagreement.copies)
        copies[name] = value;
    return Json{{"fact", disagreement.fact},
                {disagreement.subjectKind, disagreement.subject},
                {"offset", disagreement.offset},
                {"copies", copies}};
}

} // namespace

int runCheck(const std::vector<std::string>& arguments)
{
    CommandLine parser("Check that every copy a save keeps of its technologies, buildings, units and the map seen agrees.\n"
                       "Exit status: 0 all agree, 3 some do not, 1 the file is refused, 2 bad arguments.");
    parser.addHelpOption();
    parser.addPositionalArgument("SAVE", "the save file (.sav)");
    parser.addOption({{"json"}, "Print {\"agree\": bool, \"disagreements\": [...]} instead of lines of text.", {}});
    addRulesOption(parser);
    // Runs before the count of SAVE arguments is checked, so "check --help" without a file prints
    // the help and exits 0.
    if (const auto done = parseArguments(parser, arguments, "check"))
        return *done;
    if (parser.positionalArguments().size() != 1) {
        printError("marrow-cli check: expected exactly one SAVE");
        return kExitUsage;
    }
    CMarrowDoc doc;
    PrintingSink sink;
    if (!loadDocument(doc, parser.positionalArguments().front(), sink, &parser))
        return kExitFileError;
    // Must stay ahead of checkGame below, which dereferences Later(), a pointer that can be null.
    if (const std::string refusal = gameCheckRefusal(doc); !refusal.empty()) {
        printError("marrow-cli check: " + refusal);
        return kExitFileError;
    }
    const std::vector<later::Disagreement> found = later::checkGame(*doc.Later());
    if (parser.isSet("json")) {
        // An explicit array, so that full agreement prints "disagreements": [] and not null.
        Json list = Json::array();
        for (const later::Disagreement& disagreement : found)
            list.push_back(disagreementJson(disagreement));
        printOut(indentedJson(Json{{"agree", found.empty()}, {"disagreements", list}}));
    } else {
        printOut(later::report(found));
    }
    // Both output forms share this status, so a script can tell disagreement (3) from a refused
    // file (1) without reading the text.
    return found.empty() ? kExitOk : kExitDisagreement;
}

} // namespace marrow::cli
