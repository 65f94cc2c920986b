#include "CliSupport.h"
#include "Commands.h"

#include "document/FormModel.h"
#include "savefile/GameLimits.h"
#include "text/RaceNameText.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace marrow::cli {

namespace {

QString rulesSourceName(RulesSource source)
{
    switch (source) {
    case RulesSource::Embedded:
        return "embedded";
    case RulesSource::Default:
        return "default";
    case RulesSource::None:
        break;
    }
    return "none";
}

// The race names whole, as stored, in the document's code page.
QJsonArray racesJson(const CMarrowDoc& doc)
{
    QJsonArray races;
    if (const auto* names = doc.RaceNames())
        for (const auto& name : *names)
            races.append(raceNameText(name, doc.RaceNameEncoding()));
    return races;
}

QJsonObject rulesJson(const CMarrowDoc& doc)
{
    const CBIC_& bic = doc.Bic;
    return QJsonObject{
        {"source", rulesSourceName(bic.GetRulesSource())},
        {"techs", bic.GetTechCount()},
        {"buildings", bic.GetBldgCount()},
        {"unitTypes", bic.GetPrtoCount()},
        {"resources", bic.GetGoodCount()},
        {"ruleWord", bic.GetRuleWord()},
        {"encoding", QString::fromUtf8(webLabel(doc.RaceNameEncoding()))},
        {"races", racesJson(doc)},
    };
}

QJsonValue humanSlot(const CMarrowDoc& doc)
{
    const std::int32_t slot = doc.HumanSlot();
    return slot >= 0 ? QJsonValue(slot) : QJsonValue(QJsonValue::Null);
}

// Every slot that holds a race, named as the form names it; listed says whether the
// form lists it (and so whether --gold may change it).
QJsonArray civsJson(const FormModel& form)
{
    QJsonArray civs;
    for (const FormCiv& civ : form.everyCivilisation()) {
        civs.append(QJsonObject{
            {"slot", civ.slot},
            {"player", civ.player},
            {"race", civ.race},
            {"name", QString::fromStdString(civ.name)},
            {"gold", civ.gold},
            {"live", civ.live},
            {"listed", civ.listed},
        });
    }
    return civs;
}

// What the later generation's rules give: the layout counts, and the race names of the
// save's own rules or of the game's rules file.
QJsonObject laterRulesJson(const CMarrowDoc& doc)
{
    const later::LaterSave& save = *doc.LaterFile;
    const later::RulesBlock* rules = save.rules();
    const auto count = [rules](std::int32_t later::RulesBlock::*field) {
        return rules != nullptr ? QJsonValue(rules->*field) : QJsonValue(QJsonValue::Null);
    };
    QString source = "none";
    if (rules != nullptr && rules->hasRaceTable)
        source = "embedded";
    else if (save.raceNames() != nullptr)
        source = "default";
    return QJsonObject{
        {"source", source},
        {"techs", count(&later::RulesBlock::techCount)},
        {"buildings", count(&later::RulesBlock::bldgCount)},
        {"unitTypes", count(&later::RulesBlock::prtoCount)},
        {"resources", count(&later::RulesBlock::goodCount)},
        {"ruleWord", count(&later::RulesBlock::ruleWord)},
        {"encoding", QString::fromUtf8(webLabel(doc.RaceNameEncoding()))},
        {"races", racesJson(doc)},
    };
}

QJsonObject sectionsJson(const CMarrowDoc& doc)
{
    if (doc.LaterFile) {
        QJsonObject sections;
        for (const auto& [tag, count] : doc.LaterFile->layout().sections)
            sections.insert(QString::fromStdString(tag), count);
        return sections;
    }
    return QJsonObject{
        {"LEAD", doc.LeadCount()},
        {"WRLD", static_cast<int>(doc.WrldList.size())},
        {"TILE", static_cast<int>(doc.TileList.size())},
        {"CONT", static_cast<int>(doc.ContList.size())},
        {"UNIT", static_cast<int>(doc.UnitList.size())},
        {"CITY", static_cast<int>(doc.CityList.size())},
        {"CLNY", static_cast<int>(doc.ClnyList.size())},
        {"PALV", static_cast<int>(doc.PalvList.size())},
    };
}

QJsonObject victoryJson(std::uint32_t bits)
{
    QJsonObject victory;
    for (const VictoryCondition& condition : kVictoryConditions)
        victory.insert(condition.key, (bits & condition.bit) != 0);
    return victory;
}

QJsonObject infoJson(const CMarrowDoc& doc, const FormModel& form, const std::vector<std::string>& messages)
{
    const later::LaterSave* later = doc.LaterFile.get();
    QJsonArray messageArray;
    for (const auto& message : messages)
        messageArray.append(QString::fromStdString(message));
    QJsonObject info{
        {"generation", later != nullptr ? "later" : "early"},
        {"readOnly", doc.IsReadOnly()},
        {"formatVersion", doc.FormatVersion},
        {"turn", doc.GetCurrentTurn()},
        {"year", doc.GetCurrentYear()},
        {"startYear", later != nullptr ? later->startYear() : doc.StartYear},
        {"retirement", QJsonObject{{"year", doc.GetRetirementYear()}, {"turn", doc.GetRetirementTurn()}}},
        {"victory", victoryJson(doc.GetVictoryFlags())},
        {"seed", static_cast<qint64>(doc.GetRandomSeed())},
        {"multi", doc.SupportsMulti() ? QJsonValue(doc.IsMulti()) : QJsonValue(QJsonValue::Null)},
        {"rules", later != nullptr ? laterRulesJson(doc) : rulesJson(doc)},
        {"civs", civsJson(form)},
        {"human", humanSlot(doc)},
        {"sections", sectionsJson(doc)},
        {"compressed", doc.WasCompressed()},
        {"droppedBytes", static_cast<double>(doc.GetLoadLoss().droppedBytes)},
        {"discardedRecords", static_cast<double>(doc.GetLoadLoss().discardedRecords)},
        {"messages", messageArray},
    };
    if (later != nullptr) {
        info.insert("formatVersion", static_cast<int>(later::kFormatVersion));
        info.insert("subVersion", static_cast<qint64>(later->layout().subVersion));
        info.insert("yearCalendar", doc.YearCalendar() == CMarrowDoc::CalendarSource::Save ? "save" : "default");
    }
    if (doc.IsReadOnly())
        info.insert("readOnlyReason", QString::fromStdString(doc.ReadOnlyReason()));
    return info;
}

} // namespace

int runInfo(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Print what Marrow reads from a save file, as one JSON object.");
    parser.addHelpOption();
    parser.addPositionalArgument("FILE", "the save file (.sav)");
    QStringList labels;
    for (const NameEncoding encoding : kNameEncodings)
        labels.append(QString::fromUtf8(webLabel(encoding)));
    const QCommandLineOption encodingOption(
        "encoding",
        "Decode the race names in the code page NAME instead of the guessed one: " + labels.join(", ")
            + ". Only what is shown changes.",
        "NAME");
    parser.addOption(encodingOption);
    if (const auto done = parseArguments(parser, arguments, "info"))
        return *done;
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        err() << "marrow-cli info: expected exactly one FILE" << Qt::endl;
        return kExitUsage;
    }

    std::optional<NameEncoding> encoding;
    if (parser.isSet(encodingOption)) {
        encoding = nameEncodingFromWebLabel(parser.value(encodingOption).toStdString());
        if (!encoding) {
            err() << "marrow-cli info: unknown encoding \"" << parser.value(encodingOption)
                  << "\" (one of " << labels.join(", ") << ")" << Qt::endl;
            return kExitUsage;
        }
    }

    CMarrowDoc doc;
    PrintingSink sink;
    if (!loadDocument(doc, files.first(), sink))
        return kExitFileError;
    if (encoding)
        doc.SetRaceNameEncoding(*encoding);
    // Built after the code page is chosen: the model names the civilisations in it.
    const FormModel form(doc, raceNameUtf8);
    QTextStream(stdout) << QJsonDocument(infoJson(doc, form, sink.messages)).toJson(QJsonDocument::Indented);
    return kExitOk;
}

} // namespace marrow::cli
