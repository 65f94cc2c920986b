// marrow-cli on saves of the later generation: what info reports, the edits it refuses
// before writing anything, and a save it cannot walk to its end.

#include "CliRunner.h"
#include "savefile/DclCodec.h"
#include "support/LaterSaveBuilder.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace marrow::test;

using clitest::CliRun;
using clitest::runCli;

// Runs marrow-cli on saves of the later generation and checks the exit code, both output streams
// and the files left on disk. A test usually builds a save from a plan or reads a real one, puts
// it in its folder, runs a command, then parses the JSON or compares the written bytes. Tests that
// need real saves skip themselves when those are absent. In these cases exit code 2 goes with a
// refused option or value, and 1 with a file that cannot be used.
class LaterCliTest : public clitest::CliFolderTest {};

TEST_F(LaterCliTest, InfoReportsTheGame)
{
    LaterSavePlan plan;
    // The literal is split because a hex escape swallows every hex digit after it: "\xe7ais" would
    // be read as \xe7a. Byte E7 is ç in Windows-1252, so this is the "Français" expected below.
    plan.rules.races = {"Barbarians", "Fran\xe7" "ais", "Greeks", "Egyptians"};
    const CliRun result = runCli({"info", file("later.sav", buildLaterSave(plan))});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty());
    const QJsonObject info = QJsonDocument::fromJson(result.out).object();
    EXPECT_EQ(info["generation"].toString(), "later");
    EXPECT_FALSE(info["readOnly"].toBool());
    EXPECT_EQ(info["formatVersion"].toInt(), 24);
    EXPECT_EQ(info["subVersion"].toInt(), 10);
    EXPECT_EQ(info["yearCalendar"].toString(), "save");
    EXPECT_EQ(info["turn"].toInt(), 3);
    // Turn 3 is 150 years after the start: -4000 + 3 * 50 = -3850. The "save" calendar above says
    // the years come from the save's own rules; the damaged save further down gives "default".
    EXPECT_EQ(info["year"].toInt(), -3850);
    EXPECT_EQ(info["startYear"].toInt(), -4000);
    EXPECT_EQ(info["retirement"].toObject(), (QJsonObject{{"turn", 540}, {"year", 2050}}));
    EXPECT_EQ(info["victory"].toObject()["conquest"].toBool(), true);
    // QJsonObject gives Undefined, not Null, for a key it lacks, so this passes only if "multi" is
    // present and null. It is not false, because these saves have no such flag to be off.
    EXPECT_TRUE(info["multi"].isNull());
    EXPECT_EQ(info["human"].toInt(), 1);
    EXPECT_EQ(info["droppedBytes"].toInt(), 0);
    EXPECT_EQ(info["sections"].toObject()["LEAD"].toInt(), 32);
    EXPECT_TRUE(info["messages"].toArray().isEmpty());

    // Every slot with a race; slot 3 is out of play, slot 0 the barbarians'; the form
    // lists slots 1 and 2.
    const QJsonArray civs = info["civs"].toArray();
    // Asserted rather than expected, because the checks below pick rows by index. Slots 0 to 3
    // each have a race here, so a row's index is also its slot.
    ASSERT_EQ(civs.size(), 4);
    // Compares the whole object, so a key added to or dropped from a civilisation's row fails here
    // as well as a wrong value.
    EXPECT_EQ(civs[1].toObject(), (QJsonObject{{"slot", 1}, {"player", 1}, {"race", 1}, {"name", QString::fromUtf8("Français")},
                                               {"gold", 75}, {"live", true}, {"listed", true}}));
    // Having a race is enough to get a row, but not to be live: slot 3 is reported with "live"
    // false, and it is not listed either.
    EXPECT_FALSE(civs[3].toObject()["live"].toBool());
    const std::vector<bool> listed = {false, true, true, false};
    for (qsizetype i = 0; i < civs.size(); ++i)
        EXPECT_EQ(civs[i].toObject()["listed"].toBool(), listed[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(info["rules"].toObject()["source"].toString(), "embedded");
}

TEST_F(LaterCliTest, InfoGivesRaceNamesWholeAndTheFormsLabels)
{
    // A name that fills its 40-byte field, followed by the record's next field.
    const std::string fills = "Abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    LaterSavePlan plan;
    // 26 letters, 10 digits and 4 more letters make 40 bytes, so the field has no room for a
    // terminating zero and the reader must stop at its width.
    plan.rules.races = {"Barbarians", fills, "Greeks", "Egyptians"};
    const CliRun result = runCli({"info", file("later.sav", buildLaterSave(plan))});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QJsonObject info = QJsonDocument::fromJson(result.out).object();
    EXPECT_EQ(info["rules"].toObject()["races"].toArray()[1].toString().toStdString(), fills);
    // The race table gives all 40 characters, but the civilisation carries the form's label, which
    // keeps 39: the final D is gone.
    EXPECT_EQ(info["civs"].toArray()[1].toObject()["name"].toString().toStdString(), fills.substr(0, 39));
    // No --encoding was given, so this is the guess for names in plain ASCII.
    EXPECT_EQ(info["rules"].toObject()["encoding"].toString(), "windows-1252");
}

TEST_F(LaterCliTest, ACyrillicNameThatFillsItsFieldIsListedByItsFirst39Letters)
{
    // Forty one-byte letters of Windows-1251, А to Я and а to з: two bytes each in UTF-8.
    std::string fills;
    // Runs from 0xC0 to 0xE7: 32 capitals up to 0xDF, then eight small letters. The cast is needed
    // because these values do not fit a signed char.
    for (int letter = 0; letter < 40; ++letter)
        fills += static_cast<char>(0xC0 + letter);
    const QString whole = QString::fromUtf8("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежз");
    LaterSavePlan plan;
    plan.rules.races = {"Barbarians", fills, "Greeks", "Egyptians"};
    // Naming the code page keeps the guess out of this test.
    const CliRun result = runCli({"info", "--encoding", "windows-1251", file("later.sav", buildLaterSave(plan))});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QJsonObject info = QJsonDocument::fromJson(result.out).object();
    EXPECT_EQ(info["rules"].toObject()["races"].toArray()[1].toString(), whole);
    // The cut must count letters, not UTF-8 bytes. Each letter here is one UTF-16 unit, so
    // left(39) drops only the last; 39 bytes of UTF-8 would end halfway through the twentieth
    // letter.
    EXPECT_EQ(info["civs"].toArray()[1].toObject()["name"].toString(), whole.left(39));
}

TEST_F(LaterCliTest, RealCyrillicNamesUnderTheGuessAndEachChoice)
{
    const QString real = QStringLiteral(MARROW_REALDATA_DIR "/later-gen-subversion8.sav");
    // Without the real save the test is reported as skipped, not as passed.
    if (!QFile::exists(real))
        GTEST_SKIP() << "no " << real.toStdString();
    // Race 6, slot 1's, is stored as D0 EE F1 F1 E8 FF. The double-byte code pages cannot
    // decode all of it; what they can is checked.
    struct Choice {
        // The options go between the command and the save. The label is what info must report, and
        // nameStart is only the beginning of the name, since some code pages fail on its later
        // bytes.
        QStringList options;
        QString label;
        QString nameStart;
    };
    // The first row passes no option and so tests the guess. WINDOWS-1250 shows that case is
    // ignored on input and the label reported in small letters. In gbk the pairs D0 EE and F1 F1
    // give two characters, while E8 FF is no valid pair; in shift_jis D0 alone is a half-width
    // katakana.
    const std::vector<Choice> choices = {
        {{}, "windows-1251", QString::fromUtf8("Россия")},
        {{"--encoding", "windows-1251"}, "windows-1251", QString::fromUtf8("Россия")},
        {{"--encoding", "windows-1252"}, "windows-1252", QString::fromUtf8("Ðîññèÿ")},
        {{"--encoding", "WINDOWS-1250"}, "windows-1250", QString::fromUtf8("Đîńńč˙")},
        {{"--encoding", "gbk"}, "gbk", QString::fromUtf8("蓄耨")},
        {{"--encoding", "shift_jis"}, "shift_jis", QString::fromUtf8("ﾐ")},
        {{"--encoding", "euc-kr"}, "euc-kr", QString::fromUtf8("嗜葺")},
        {{"--encoding", "big5"}, "big5", QString::fromUtf8("匎嚭")},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.label.toStdString());
        const CliRun result = runCli(QStringList{"info"} + choice.options + QStringList{real});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        const QJsonObject info = QJsonDocument::fromJson(result.out).object();
        const QJsonObject rules = info["rules"].toObject();
        EXPECT_EQ(rules["encoding"].toString(), choice.label);
        EXPECT_EQ(rules["races"].toArray().size(), 32);
        EXPECT_TRUE(rules["races"].toArray()[6].toString().startsWith(choice.nameStart));
        // The civilisation's name must follow the same code page as the race table, so both are
        // checked for each choice.
        EXPECT_TRUE(info["civs"].toArray()[1].toObject()["name"].toString().startsWith(choice.nameStart));
    }
    // Race 0 is the barbarians. With no option given, the guess has to hold for the whole table
    // and not just for slot 1's race.
    EXPECT_EQ(QJsonDocument::fromJson(runCli({"info", real}).out)["rules"]["races"][0].toString(), QString::fromUtf8("Варвары"));

    // An encoding outside the supported set is a bad option: exit code 2, nothing on standard
    // output, and a message that names a label the command does accept.
    const CliRun unknown = runCli({"info", "--encoding", "koi8-r", real});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_TRUE(unknown.err.contains("windows-1251")) << unknown.err.toStdString();
}

TEST_F(LaterCliTest, InfoWithoutNamesNamesTheSlotAsTheFormDoes)
{
    LaterSavePlan plan;
    // Leaves the name tables out of the save's rules, so there is no race name to show and the
    // label is made from the slot number.
    plan.rules.tables = false;
    const CliRun result = runCli({"info", file("later.sav", buildLaterSave(plan))});
    ASSERT_EQ(result.exitCode, 0);
    const QJsonObject info = QJsonDocument::fromJson(result.out).object();
    EXPECT_EQ(info["civs"].toArray()[1].toObject()["name"].toString(), "Civilisation 1");
    EXPECT_EQ(info["rules"].toObject()["source"].toString(), "none");
}

TEST_F(LaterCliTest, EditsTheGameAndRefusesWhatThisGenerationDoesNotSupport)
{
    const ByteVector original = buildLaterSave({});
    const QString in = file("later.sav", original);
    // Four edits in one run, each to a different field, so that the byte count below can account
    // for all of them. 1000 is the highest end turn accepted.
    const CliRun edited = runCli({"edit", in, "-o", path("out.sav"), "--gold", "2=1000", "--retirement-turn", "1000", "--seed", "7",
                            "--victory", "conquest=off"});
    ASSERT_EQ(edited.exitCode, 0) << edited.err.toStdString();
    const ByteVector written = readFile(path("out.sav").toStdString());
    // The sizes must match before the loop indexes both files with one counter. These edits
    // overwrite fields in place and never move what follows.
    ASSERT_EQ(written.size(), original.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < written.size(); ++i)
        changed += written[i] != original[i];
    // 1000 is 0x03E8, which changes two bytes of the gold. The seed changes in all four bytes and
    // the victory flags in one. The end turn goes from 540 (0x021C) to 1000, two bytes in each
    // copy. That makes 2 + 4 + 1 + 4 = 11, so any stray write shows.
    EXPECT_EQ(changed, 2u + 4u + 1u + 2u * 2u);  // gold, seed 0x5EED5EED -> 7, flags, two copies of the end turn

    struct Refusal {
        QStringList options;
        const char* message;
    };
    // The option as given, then the form model's own words.
    const std::vector<Refusal> refusals = {
        {{"--player", "2"}, "marrow-cli edit: --player 2: Marrow cannot change the human player's civilisation in "
                            "this kind of save (the game's later versions) yet."},
        {{"--multi", "on"}, "marrow-cli edit: --multi on: This kind of save (the game's later versions) has no Multi flag."},
        {{"--retirement-turn", "0"}, "marrow-cli edit: --retirement-turn 0: Please enter an integer between 1 and 1000."},
        {{"--retirement-turn", "-1"}, "marrow-cli edit: --retirement-turn -1: Please enter an integer between 1 and 1000."},
        {{"--retirement-turn", "1001"}, "marrow-cli edit: --retirement-turn 1001: Please enter an integer between 1 and 1000."},
        // Only the civilisations the form lists: not an unused slot, not one out of play,
        // not the barbarians'.
        {{"--gold", "5=10"}, "marrow-cli edit: --gold 5=10: Slot 5 is not a civilisation in play that Marrow lists "
                             "(those are slots 1, 2)."},
        {{"--gold", "3=10"}, "Slot 3 is not a civilisation in play"},
        {{"--gold", "0=10"}, "Slot 0 is not a civilisation in play"},
        {{"--gold", "1=100000000"}, "marrow-cli edit: --gold 1=100000000: Please enter an integer between 0 and 99999999."},
        {{"--victory", "peace=on"}, "marrow-cli edit: --victory peace=on: There is no victory condition 'peace' "
                                    "(domination, diplomatic, cultural, spaceRace, conquest)."},
        // A refusal after an accepted option still writes nothing.
        {{"--gold", "1=10", "--seed", "4294967296"},
         "marrow-cli edit: --seed 4294967296: Please enter an integer between 0 and 4294967295."},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.message);
        // Every refusal aims at the same output name. That works because none of them may create
        // it, so its absence can be checked after each run.
        const CliRun result = runCli(QStringList{"edit", in, "-o", path("refused.sav")} + refusal.options);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.contains(refusal.message)) << result.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("refused.sav")));
    }
}

TEST_F(LaterCliTest, RealSavesRefusePlayerAndMulti)
{
    const QString real = QStringLiteral(MARROW_REALDATA_DIR "/later-gen-turn289.sav");
    if (!QFile::exists(real))
        GTEST_SKIP() << "no " << real.toStdString();
    // Even "--multi off" is refused: the save has no flag to clear, so the request is not accepted
    // as already fulfilled.
    for (const QStringList& options : {QStringList{"--player", "3"}, QStringList{"--multi", "off"}}) {
        const CliRun result = runCli(QStringList{"edit", real, "-o", path("out.sav")} + options);
        EXPECT_EQ(result.exitCode, 2) << result.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("out.sav")));
    }
    const CliRun info = runCli({"info", real});
    const QJsonObject json = QJsonDocument::fromJson(info.out).object();
    EXPECT_EQ(json["turn"].toInt(), 289);
    EXPECT_EQ(json["year"].toInt(), 1495);
    EXPECT_EQ(json["human"].toInt(), 1);
    // The index is the position among the rows that info reports.
    EXPECT_EQ(json["civs"].toArray()[3].toObject()["gold"].toInt(), 111);
}

TEST_F(LaterCliTest, ASaveItCannotWalkIsReadOnly)
{
    ByteVector cut = buildLaterSave({});
    // Takes three bytes off the end. info still succeeds and reports what it could read, but marks
    // the save read-only, with a reason that names the section PEER.
    cut.resize(cut.size() - 3);
    const QString in = file("cut.sav", cut);
    const CliRun info = runCli({"info", in});
    ASSERT_EQ(info.exitCode, 0);
    const QJsonObject json = QJsonDocument::fromJson(info.out).object();
    EXPECT_TRUE(json["readOnly"].toBool());
    EXPECT_TRUE(json["readOnlyReason"].toString().contains("PEER"));

    // Input and output are the same path, so a write made before the refusal would destroy the
    // save. The bytes are compared afterwards for that reason.
    const CliRun edit = runCli({"edit", in, "-o", in, "--seed", "1"});
    EXPECT_EQ(edit.exitCode, 1);
    EXPECT_TRUE(edit.err.contains("read-only"));
    EXPECT_EQ(readFile(in.toStdString()), cut);
}

// A copy of a real save whose rules GAME record cannot be read: the end turn's second
// copy has no place, so the end turn is not changed at all, and the year is said to come
// from the default calendar.
TEST_F(LaterCliTest, TheEndTurnIsRefusedWhenItsSecondCopyCannotBeFound)
{
    const QString real = QStringLiteral(MARROW_REALDATA_DIR "/later-gen-turn289.sav");
    if (!QFile::exists(real))
        GTEST_SKIP() << "no " << real.toStdString();
    ByteVector bytes = readFile(real.toStdString());
    // The reduced rules block: marker, header record (4 + 4 + 720), then the GAME table.
    constexpr std::size_t kGameTable = 562 + 8 + 4 + 4 + 720;
    // Checks that the computed offset, 562 + 8 + 4 + 4 + 720 = 1298, really is the GAME table. If
    // it were not, the bytes changed below would damage something else and the test would prove
    // nothing.
    ASSERT_EQ(std::string(bytes.begin() + kGameTable, bytes.begin() + kGameTable + 4), "GAME");
    const std::size_t calendarCount = kGameTable + 12 + 8;
    // The four bytes FF FF FF 7F are 0x7FFFFFFF in little-endian order, the largest signed 32-bit
    // number. No record can hold that many entries, so reading this one has to fail.
    bytes[calendarCount] = 0xFF;
    bytes[calendarCount + 1] = 0xFF;
    bytes[calendarCount + 2] = 0xFF;
    bytes[calendarCount + 3] = 0x7F;
    const QString in = file("damaged.sav", bytes);

    const CliRun edit = runCli({"edit", in, "-o", path("out.sav"), "--retirement-turn", "600"});
    EXPECT_EQ(edit.exitCode, 2);
    EXPECT_TRUE(edit.err.contains("second copy")) << edit.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("out.sav")));
    // The same save still takes a gold edit, so only the end turn is locked. This run must come
    // after the check that out.sav does not exist, because it creates that file.
    const CliRun gold = runCli({"edit", in, "-o", path("out.sav"), "--gold", "1=500"});
    EXPECT_EQ(gold.exitCode, 0) << gold.err.toStdString();

    const QJsonObject info = QJsonDocument::fromJson(runCli({"info", in}).out).object();
    EXPECT_EQ(info["yearCalendar"].toString(), "default");
    EXPECT_FALSE(info["readOnly"].toBool());
}

TEST_F(LaterCliTest, AFileOfTheLaterFormatVersionIsNeverWrittenAsAnEarlySave)
{
    const ByteVector save = buildLaterSave({});
    ByteVector subVersion6 = save;
    // Byte 10 holds the low byte of the sub-version, which info reports as 10 for an unchanged
    // built save.
    subVersion6[10] = 6;
    struct Case {
        const char* name;
        ByteVector bytes;
        int exitCode;
        const char* message;
    };
    // Twenty bytes still reach past the sub-version, and the file is called read-only. Seven and
    // four bytes end before it, and the file is called invalid. All four fail with exit code 1,
    // since the file is at fault and not the option.
    const std::vector<Case> cases = {
        {"sub-version 6", subVersion6, 1, "sub-version 6"},
        {"cut to 20 bytes", ByteVector(save.begin(), save.begin() + 20), 1, "read-only"},
        {"cut to 7 bytes", ByteVector(save.begin(), save.begin() + 7), 1, "ERROR: Invalid .SAV File"},
        {"CIV3 alone", ByteVector(save.begin(), save.begin() + 4), 1, "ERROR: Invalid .SAV File"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString in = file("in.sav", c.bytes);
        const CliRun result = runCli({"edit", in, "-o", path("out.sav"), "--gold", "1=500"});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("out.sav")));
        // The input must also stay as it was, even though the output has another name.
        EXPECT_EQ(readFile(in.toStdString()), c.bytes);
    }
}

} // namespace

// --rules names a save whose own rules have none, compressed or not, on every command
// that reads names; a file that does not fit, or is no rules file, fails the command as
// a refused save does, and edit writes nothing.
TEST_F(LaterCliTest, RulesFileNamesTheSaveOnlyWhereItFits)
{
    LaterSavePlan plan;
    plan.rules.tables = false;
    const QString save = file("reduced.sav", buildLaterSave(plan));
    // The rules file is made to fit the save's reduced rules, but with other race names, so a name
    // in the output shows which source it came from.
    const ByteVector rules = laterRulesBlock(fittingRulesFile(plan.rules, {"Barbarians", "Vikings", "Zulus", "Celts"}));
    // Wrong in two ways: 91 technologies where the save has 83, and a single race where the save
    // uses race number 3, which needs at least four.
    LaterRulesPlan otherGame = fittingRulesFile(plan.rules, {"Barbarians"});
    otherGame.techs = 91;

    // The same rules plain and compressed must give the same names. "file" reports the name
    // without its folder.
    for (const QString& name : {file("rules.biq", rules), file("packed.biq", marrow::implodeDcl(rules))}) {
        const CliRun result = runCli({"info", "--rules", name, save});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        const QJsonObject info = QJsonDocument::fromJson(result.out).object();
        EXPECT_EQ(info["rules"].toObject()["source"].toString(), "file");
        EXPECT_EQ(info["rules"].toObject()["file"].toString(), QFileInfo(name).fileName());
        EXPECT_EQ(info["civs"].toArray()[1].toObject()["name"].toString(), "Vikings");
    }

    // One message must list every count that does not fit, not just the first. The second entry is
    // the start of a GIF image, which is refused as no rules file at all.
    const struct {
        ByteVector bytes;
        const char* says;
    } refused[] = {
        {laterRulesBlock(otherGame), "other.biq does not fit this save: technologies 91 (save 83), races 1 (save uses race 3)"},
        {ByteVector{'G', 'I', 'F', '8', '9', 'a'}, "other.biq is not a rules file of the game"},
    };
    for (const auto& [bytes, says] : refused) {
        const QString other = file("other.biq", bytes);
        // edit gets no edit option here, so the refusal can only come from the rules file. Each
        // command must fail before it opens its output.
        for (const QStringList& command : {QStringList{"info", save}, QStringList{"edit", save, "-o", path("out.sav")},
                                           QStringList{"map", save, "-o", path("out.png")}}) {
            const CliRun result = runCli(command + QStringList{"--rules", other});
            EXPECT_EQ(result.exitCode, 1) << command.front().toStdString() << ' ' << says;
            EXPECT_TRUE(result.err.contains(says)) << result.err.toStdString();
            EXPECT_TRUE(result.out.isEmpty());
        }
        EXPECT_FALSE(QFile::exists(path("out.sav")));
        EXPECT_FALSE(QFile::exists(path("out.png")));
    }
    // A rules file that does not exist fails with 1, like one that does not fit.
    EXPECT_EQ(runCli({"info", "--rules", path("missing.biq"), save}).exitCode, 1);
}

// The game's own later rules file has 91 technologies and 155 unit types; the real saves
// with reduced rules were sized by 83 and 141: it is refused for them, and the saves with
// their own tables keep their own names.
TEST_F(LaterCliTest, TheRealRulesFileDoesNotFitTheRealReducedSaves)
{
    const QString rules = QStringLiteral(MARROW_REALDATA_DIR "/rules-v12-bicx.biq");
    const QString reduced = QStringLiteral(MARROW_REALDATA_DIR "/later-gen-turn289.sav");
    const QString full = QStringLiteral(MARROW_REALDATA_DIR "/later-gen-subversion8.sav");
    if (!QFile::exists(rules) || !QFile::exists(reduced) || !QFile::exists(full))
        GTEST_SKIP() << "no real files in " MARROW_REALDATA_DIR;
    const CliRun refused = runCli({"info", "--rules", rules, reduced});
    EXPECT_EQ(refused.exitCode, 1);
    // The whole message is compared, so a further mismatch reported for these files would fail
    // too. trimmed() removes the line end.
    EXPECT_EQ(refused.err.trimmed().toStdString(),
              "marrow-cli: rules-v12-bicx.biq does not fit this save: technologies 91 (save 83), unit types 155 (save 141)");
    // This save has its own tables, so the same file is neither refused nor used: the run succeeds
    // and the source stays "embedded".
    const CliRun own = runCli({"info", "--rules", rules, full});
    ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(own.out).object()["rules"].toObject()["source"].toString(), "embedded");
}
