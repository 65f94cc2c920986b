// marrow-cli list: the rows of each table in JSON and in CSV, which must say the same;
// what --civ keeps; and the exit codes of what it refuses.

#include "CliRunner.h"
#include "support/LaterSaveBuilder.h"
#include "support/SaveBuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace marrow::test;
using clitest::CliRun;
using clitest::runCli;

// Splits RFC 4180 text into rows of fields.
std::vector<std::vector<QString>> parseCsv(const QString& text)
{
    // Starts with one empty row so that rows.back() is valid from the first character. A field is
    // stored only at a comma or a CRLF, so the text must end with CRLF. For example, a,"b;""c" and
    // a line end give the fields a and b;"c.
    std::vector<std::vector<QString>> rows(1);
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one. The extra step skips the second, which
            // would otherwise be taken as the closing quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            // A line ends only at CR followed by LF. Either one alone is kept as part of the
            // field, as are commas and line ends inside quotes.
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    // The last CRLF opens a row that gets no fields. Removing it leaves the header and one row for
    // each record, which the size check in the test relies on.
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

// A JSON value as the CSV writes it: nothing for null, lists joined by ';'.
QString asCsvText(const QJsonValue& value)
{
    if (value.isNull())
        return {};
    if (value.isString())
        return value.toString();
    // Joins the items' texts, so [1,2] becomes 1;2. An empty list gives empty text, the same as
    // null.
    if (value.isArray()) {
        QStringList parts;
        for (const QJsonValue& item : value.toArray())
            parts << asCsvText(item);
        return parts.join(';');
    }
    if (value.isBool())
        return value.toBool() ? "true" : "false";
    // QJsonDocument holds only an array or an object, so the value is wrapped in an array and the
    // brackets cut off again: 12 becomes [12], then 12. The test compares plain numbers itself, so
    // numbers get here only from inside lists.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

class ListCliTest : public clitest::CliFolderTest {};

TEST_F(ListCliTest, CsvSaysWhatJsonSays)
{
    const std::filesystem::path contest = std::filesystem::path(MARROW_REALDATA_DIR) / "contest-a-turn238.dcl.sav";
    const QString synthetic = file("later.sav", buildLaterSave({}));
    // The built save is always tested. The real one is added when present, and the test does not
    // skip without it.
    std::vector<QString> saves{synthetic};
    if (std::filesystem::exists(contest))
        saves.push_back(QString::fromStdString(contest.string()));
    for (const QString& save : saves) {
        for (const char* what : {"civs", "cities", "units", "techs"}) {
            SCOPED_TRACE(save.toStdString() + " " + what);
            const CliRun json = runCli({"list", what, save});
            const CliRun csv = runCli({"list", what, save, "--format", "csv"});
            ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
            ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
            QJsonParseError error{};
            const QJsonArray rows = QJsonDocument::fromJson(json.out, &error).array();
            ASSERT_EQ(error.error, QJsonParseError::NoError);
            const auto table = parseCsv(QString::fromUtf8(csv.out));
            // One row more than the JSON for the header, which must be there even for an empty
            // list. This also makes table.front() below valid.
            ASSERT_EQ(table.size(), static_cast<std::size_t>(rows.size()) + 1);
            const std::vector<QString>& header = table.front();
            for (qsizetype r = 0; r < rows.size(); ++r) {
                const QJsonObject row = rows[r].toObject();
                // Keys keep the table's order, and the header names them in it.
                ASSERT_EQ(static_cast<std::size_t>(row.size()), header.size());
                const std::vector<QString>& cells = table[static_cast<std::size_t>(r) + 1];
                ASSERT_EQ(cells.size(), header.size());
                for (std::size_t k = 0; k < header.size(); ++k) {
                    const QJsonValue value = row[header[k]];
                    // Numbers are compared by value, so a different spelling of the same number in
                    // the two formats is no failure.
                    if (value.isDouble())
                        EXPECT_EQ(cells[k].toDouble(), value.toDouble()) << header[k].toStdString();
                    else
                        EXPECT_EQ(cells[k], asCsvText(value)) << header[k].toStdString();
                }
            }
            // The JSON's own key order is the header's.
            const qsizetype firstKey = json.out.indexOf("\"" + header.front().toUtf8() + "\"");
            // QJsonObject sorts its keys and so loses the order they were written in. The raw
            // output is searched instead, and the header's first name must appear before its last.
            const qsizetype lastKey = json.out.indexOf("\"" + header.back().toUtf8() + "\"");
            // An empty list has no keys, so both searches give -1 and the comparison would fail.
            if (!rows.isEmpty()) {
                EXPECT_LT(firstKey, lastKey);
            }
        }
    }
}

TEST_F(ListCliTest, CivKeepsOneCivilisation)
{
    LaterSavePlan plan;
    const QString save = file("later.sav", buildLaterSave(plan));
    const CliRun civs = runCli({"list", "civs", save, "--civ", "2"});
    ASSERT_EQ(civs.exitCode, 0) << civs.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(civs.out).array();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["slot"].toInt(), 2);
    // The builder's units belong to slot 1.
    EXPECT_EQ(QJsonDocument::fromJson(runCli({"list", "units", save, "--civ", "1"}).out).array().size(),
              static_cast<qsizetype>(plan.units));
    // Slot 2 is a real civilisation without units, so its list is empty, which shows that --civ
    // goes by the unit's owner.
    EXPECT_TRUE(QJsonDocument::fromJson(runCli({"list", "units", save, "--civ", "2"}).out).array().isEmpty());
}

TEST_F(ListCliTest, RefusalsAndWarnings)
{
    const QString later = file("later.sav", buildLaterSave({}));
    const QString early = file("early.sav", buildSave(standardSave()));
    const ByteVector whole = buildLaterSave({});
    // Twenty bytes short: the units can still be listed, but with a warning.
    const QString cut = file("cut.sav", ByteVector(whole.begin(), whole.end() - 20));
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* stderrHas;
    };
    // Early saves have civs and cities but no units or techs to list, which is the save's doing
    // and exits with 1. Bad arguments exit with 2. Rows with an empty text check the exit code
    // only, since any output contains it. The cut save succeeds and still warns on standard error.
    const std::vector<Case> cases = {
        {{"list", "units", early}, 1, "early save"},
        {{"list", "techs", early}, 1, "early save"},
        {{"list", "civs", early}, 0, ""},
        {{"list", "cities", early}, 0, ""},
        {{"list", "wonders", later}, 2, "unknown list"},
        {{"list", "civs"}, 2, "expected WHAT"},
        {{"list", "civs", later, "--civ", "32"}, 2, "--civ 32"},
        {{"list", "civs", later, "--civ", "x"}, 2, "--civ x"},
        {{"list", "civs", later, "--format", "xml"}, 2, "--format xml"},
        {{"list", "civs", later, "--encoding", "klingon"}, 2, "unknown encoding"},
        {{"list", "civs", path("missing.sav")}, 1, "missing.sav"},
        {{"list", "units", cut}, 0, "as far as Marrow could read it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliRun run = runCli(c.arguments);
        // Checked apart from the exit code, so that a process that died is not taken for a
        // refusal.
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.stderrHas)) << run.err.toStdString();
        // A failed run must print nothing on standard output, so a script that reads it never gets
        // part of a table.
        if (c.exitCode != 0) {
            EXPECT_TRUE(run.out.isEmpty());
        }
    }
}

} // namespace
