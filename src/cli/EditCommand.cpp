#include "CliSupport.h"
#include "Commands.h"

#include "document/FormModel.h"
#include "document/SaveDocument.h"
#include "savefile/GameLimits.h"

#include <QCommandLineParser>

#include <array>
#include <limits>
#include <optional>
#include <utility>

namespace marrow::cli {

namespace {

constexpr std::int64_t kMaxSeed = 4294967295;

QString victoryKeys()
{
    QStringList keys;
    for (const VictoryCondition& condition : kVictoryConditions)
        keys.append(condition.key);
    return keys.join(", ");
}

class UsageError {
public:
    explicit UsageError(QString text) : message(std::move(text)) {}
    QString message;
};

std::int64_t parseNumber(const QString& text, std::int64_t low, std::int64_t high, const QString& what)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < low || value > high)
        throw UsageError(QString("%1 must be an integer from %2 to %3, not '%4'").arg(what).arg(low).arg(high).arg(text));
    return value;
}

bool parseSwitch(const QString& text, const QString& what)
{
    if (text == "on")
        return true;
    if (text == "off")
        return false;
    throw UsageError(QString("%1 must be 'on' or 'off', not '%2'").arg(what, text));
}

std::pair<QString, QString> splitAssignment(const QString& text, const QString& option)
{
    const auto eq = text.indexOf('=');
    if (eq <= 0)
        throw UsageError(QString("--%1 expects NAME=VALUE, not '%2'").arg(option, text));
    return {text.left(eq), text.mid(eq + 1)};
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

Edits parseEdits(const QCommandLineParser& parser)
{
    Edits edits;
    for (const QString& value : parser.values("gold")) {
        const auto [slot, amount] = splitAssignment(value, "gold");
        edits.gold.emplace_back(static_cast<int>(parseNumber(slot, 0, CMarrowDoc::kLeadSlotCount - 1, "--gold SLOT")),
                                static_cast<std::int32_t>(parseNumber(amount, kGoldMinimum, kGoldMaximum, "--gold AMOUNT")));
    }
    if (parser.isSet("player"))
        edits.player = static_cast<int>(parseNumber(parser.value("player"), 0, CMarrowDoc::kLeadSlotCount - 1, "--player"));
    for (const QString& value : parser.values("victory")) {
        const auto [name, state] = splitAssignment(value, "victory");
        const QString wanted = name;  // clang 14 cannot capture a structured binding
        const bool known = std::any_of(kVictoryConditions.begin(), kVictoryConditions.end(),
                                       [&wanted](const VictoryCondition& condition) { return wanted == condition.key; });
        if (!known)
            throw UsageError(QString("unknown victory condition '%1' (%2)").arg(name, victoryKeys()));
        edits.victory.emplace_back(name.toStdString(), parseSwitch(state, "--victory " + name));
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

QString slotList(const FormModel& form)
{
    QStringList listed;
    for (const FormCiv& civ : form.civilisations())
        listed.append(QString::number(civ.slot));
    return listed.isEmpty() ? QString("none") : listed.join(", ");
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
            throw UsageError(QString("--gold: slot %1 is not a civilisation in play that Marrow lists (those are slots %2)")
                                 .arg(slot).arg(slotList(form)));
    if (edits.retirementTurn) {
        if (const std::string locked = doc.RetirementTurnLockedReason(); !locked.empty())
            throw UsageError("--retirement-turn: " + QString::fromStdString(locked));
        const CMarrowDoc::TurnRange range = doc.RetirementTurnRange();
        if (*edits.retirementTurn < range.minimum || *edits.retirementTurn > range.maximum)
            throw UsageError(QString("--retirement-turn must be an integer from %1 to %2 for this save, not '%3'")
                                 .arg(range.minimum).arg(range.maximum).arg(*edits.retirementTurn));
    }
    if (edits.player) {
        const CLEAD* chosen = doc.LeadInSlot(*edits.player);
        if (!chosen || !chosen->IsLive())
            throw UsageError(QString("--player: slot %1 holds no live civilisation").arg(*edits.player));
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

int runEdit(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Apply edits to a save file and write the result safely (OUT may be IN).");
    parser.addHelpOption();
    parser.addPositionalArgument("IN", "the save file to read");
    parser.addOptions({
        {{"o", "output"}, "write the result to OUT", "OUT"},
        {"gold", "set the treasury of the civilisation in SLOT to AMOUNT (0-99999999); SLOT is one the editor lists (in play, not the first), as marrow-cli info marks them; repeatable", "SLOT=AMOUNT"},
        {"player", "make the civilisation in SLOT the human player's", "SLOT"},
        {"victory", "switch a victory condition (domination, spaceRace, diplomatic, conquest, cultural); repeatable", "NAME=on|off"},
        {"multi", "switch the Multi flag", "on|off"},
        {"retirement-turn", "set the retirement date to the year of turn N (0-2500; for saves of the game's later versions the end turn, 1-1000)", "N"},
        {"seed", "set the random seed (0-4294967295)", "N"},
        {"compress", "write the save compressed"},
        {"no-compress", "write the save uncompressed"},
    });
    if (const auto done = parseArguments(parser, arguments, "edit"))
        return *done;
    const QStringList inputs = parser.positionalArguments();
    if (inputs.size() != 1 || !parser.isSet("output")) {
        err() << "marrow-cli edit: expected IN and -o OUT" << Qt::endl;
        return kExitUsage;
    }

    Edits edits;
    try {
        edits = parseEdits(parser);
    } catch (const UsageError& error) {
        err() << "marrow-cli edit: " << error.message << Qt::endl;
        return kExitUsage;
    }

    CMarrowDoc doc;
    PrintingSink sink;
    if (!loadDocument(doc, inputs.first(), sink))
        return kExitFileError;
    if (doc.IsReadOnly()) {
        err() << "marrow-cli edit: the save is read-only; nothing was written" << Qt::endl;
        return kExitFileError;
    }
    FormModel form(doc);
    try {
        validateAgainst(doc, form, edits);
    } catch (const UsageError& error) {
        err() << "marrow-cli edit: " << error.message << Qt::endl;
        return kExitUsage;
    }
    apply(doc, form, edits);
    // The form shows the same beside its boxes; the save is written all the same.
    if (const std::string warning = form.retirementWarning(); !warning.empty())
        err() << "marrow-cli edit: warning: " << QString::fromStdString(warning) << Qt::endl;

    const LoadLoss& loss = doc.GetLoadLoss();
    if (loss.droppedBytes != 0 || loss.discardedRecords != 0)
        err() << "marrow-cli edit: warning: " << loss.droppedBytes << " bytes that Marrow does not understand and "
              << loss.discardedRecords << " damaged records will not be written" << Qt::endl;

    try {
        saveDocument(doc, parser.value("output").toStdString(), edits.compression);
    } catch (const FileError& error) {
        err() << "marrow-cli: " << QString::fromStdString(error.what()) << Qt::endl;
        return kExitFileError;
    }
    return kExitOk;
}

} // namespace marrow::cli
