#include "CliSupport.h"
#include "Commands.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

QJsonObject rulesJson(const CBIC_& bic)
{
    QJsonArray races;
    for (const auto& name : bic.Rules.RaceNames)
        races.append(QString::fromStdString(name));
    return QJsonObject{
        {"source", rulesSourceName(bic.GetRulesSource())},
        {"techs", bic.GetTechCount()},
        {"buildings", bic.GetBldgCount()},
        {"unitTypes", bic.GetPrtoCount()},
        {"resources", bic.GetGoodCount()},
        {"ruleWord", bic.GetRuleWord()},
        {"races", races},
    };
}

QJsonValue humanSlot(const CMarrowDoc& doc)
{
    const std::int32_t slot = doc.HumanSlot();
    return slot >= 0 ? QJsonValue(slot) : QJsonValue(QJsonValue::Null);
}

QJsonArray civsJson(const CMarrowDoc& doc)
{
    QJsonArray civs;
    for (std::size_t slot = 0; slot < doc.LeadSlots.size(); ++slot) {
        const auto& lead = doc.LeadSlots[slot];
        if (!lead)
            continue;
        civs.append(QJsonObject{
            {"slot", static_cast<int>(slot)},
            {"player", lead->GetPlayerNumber()},
            {"race", lead->GetRaceIndex()},
            {"name", QString::fromStdString(doc.Bic.Rules.GetRaceName(lead->GetRaceIndex()))},
            {"gold", lead->GetTreasury()},
            {"live", lead->IsLive()},
        });
    }
    return civs;
}

QJsonObject infoJson(const CMarrowDoc& doc, const std::vector<std::string>& messages)
{
    const std::uint32_t victory = doc.GetVictoryFlags();
    QJsonArray messageArray;
    for (const auto& message : messages)
        messageArray.append(QString::fromStdString(message));
    return QJsonObject{
        {"formatVersion", doc.FormatVersion},
        {"turn", doc.GetCurrentTurn()},
        {"year", doc.GetCurrentYear()},
        {"startYear", doc.StartYear},
        {"retirement", QJsonObject{{"year", doc.RetirementYear}, {"turn", doc.YearToTurn(doc.RetirementYear)}}},
        {"victory", QJsonObject{
             {"domination", (victory & 1u) != 0},
             {"spaceRace", (victory & 2u) != 0},
             {"diplomatic", (victory & 4u) != 0},
             {"conquest", (victory & 8u) != 0},
             {"cultural", (victory & 16u) != 0},
         }},
        {"multi", doc.IsMulti()},
        {"rules", rulesJson(doc.Bic)},
        {"civs", civsJson(doc)},
        {"human", humanSlot(doc)},
        {"sections", QJsonObject{
             {"LEAD", doc.LeadCount()},
             {"WRLD", static_cast<int>(doc.WrldList.size())},
             {"TILE", static_cast<int>(doc.TileList.size())},
             {"CONT", static_cast<int>(doc.ContList.size())},
             {"UNIT", static_cast<int>(doc.UnitList.size())},
             {"CITY", static_cast<int>(doc.CityList.size())},
             {"CLNY", static_cast<int>(doc.ClnyList.size())},
             {"PALV", static_cast<int>(doc.PalvList.size())},
         }},
        {"compressed", doc.WasCompressed()},
        {"droppedBytes", static_cast<double>(doc.GetLoadLoss().droppedBytes)},
        {"discardedRecords", static_cast<double>(doc.GetLoadLoss().discardedRecords)},
        {"messages", messageArray},
    };
}

} // namespace

int runInfo(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Print what Marrow reads from a save file, as one JSON object.");
    parser.addHelpOption();
    parser.addPositionalArgument("FILE", "the save file (.sav)");
    if (!parser.parse(arguments)) {
        err() << "marrow-cli info: " << parser.errorText() << Qt::endl;
        return kExitUsage;
    }
    if (parser.isSet("help")) {
        QTextStream(stdout) << parser.helpText();
        return kExitOk;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        err() << "marrow-cli info: expected exactly one FILE" << Qt::endl;
        return kExitUsage;
    }

    CMarrowDoc doc;
    PrintingSink sink;
    if (!loadDocument(doc, files.first(), sink))
        return kExitFileError;
    QTextStream(stdout) << QJsonDocument(infoJson(doc, sink.messages)).toJson(QJsonDocument::Indented);
    return kExitOk;
}

} // namespace marrow::cli
