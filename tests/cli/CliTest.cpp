// marrow-cli as a user runs it: JSON out, messages on stderr, exit codes, and edits
// that change exactly the bytes they should.

#include "CliRunner.h"
#include "support/SaveBuilder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/resource.h>

namespace {

using namespace marrow::test;

using clitest::CliRun;
using clitest::runCli;

// Each test runs marrow-cli as a separate process and judges it by its exit code, its two output
// streams and the files it leaves. The input comes from buildSave, which turns a SavePlan into
// bytes, and the fixture's folder holds both input and output. Exit code 0 means the work was
// done, 1 that a file or the memory failed, and 2 that the arguments were refused. The edit tests
// change a plan and build it again for the expected bytes, so no stored output files are needed.
// GoogleTest makes a new fixture for each test, so no files pass from one test to another.
class CliTest : public clitest::CliFolderTest {};

TEST_F(CliTest, InfoReportsTheSave)
{
    const CliRun run = runCli({"info", file("game.sav", buildSave(standardSave()))});
    // Stops here on failure: with no JSON to read, each lookup below would give a default, and the
    // checks for false or 0 would pass for the wrong reason.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject info = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(info["formatVersion"].toInt(), 16);
    EXPECT_EQ(info["turn"].toInt(), 120);
    EXPECT_EQ(info["year"].toInt(), 450);
    EXPECT_EQ(info["startYear"].toInt(), -4000);
    EXPECT_EQ(info["retirement"].toObject()["year"].toInt(), 2050);
    EXPECT_EQ(info["retirement"].toObject()["turn"].toInt(), 540);
    // Bits 0, 1 and 3 make 1 + 2 + 8 = 11, so bit 2 (diplomatic) and bit 4 (cultural) must read as
    // off.
    const QJsonObject victory = info["victory"].toObject();  // bits 0, 1, 3
    EXPECT_TRUE(victory["domination"].toBool());
    EXPECT_TRUE(victory["spaceRace"].toBool());
    EXPECT_FALSE(victory["diplomatic"].toBool());
    EXPECT_TRUE(victory["conquest"].toBool());
    EXPECT_FALSE(victory["cultural"].toBool());
    EXPECT_FALSE(info["multi"].toBool());
    const QJsonObject rules = info["rules"].toObject();
    EXPECT_EQ(rules["source"].toString(), "embedded");
    EXPECT_EQ(rules["techs"].toInt(), 3);
    EXPECT_EQ(rules["races"].toArray().size(), 9);
    const QJsonArray civs = info["civs"].toArray();
    // The size is asserted because QJsonArray gives an undefined value past its end, which would
    // let the checks for false on slot 8 pass.
    ASSERT_EQ(civs.size(), 9);
    EXPECT_EQ(civs[3].toObject()["name"].toString(), "Egyptians");
    // The amount is the sum of two stored fields, gold1 and gold2, which is why the edit cases
    // below compute gold2 as the wanted total less gold1.
    EXPECT_EQ(civs[3].toObject()["gold"].toInt(), 330);
    EXPECT_FALSE(civs[8].toObject()["live"].toBool());
    // The form lists the live slots but the first.
    EXPECT_FALSE(civs[0].toObject()["listed"].toBool());
    EXPECT_TRUE(civs[1].toObject()["listed"].toBool());
    EXPECT_FALSE(civs[8].toObject()["listed"].toBool());
    EXPECT_EQ(info["human"].toInt(), 1);
    // 0xCAFEBABE is larger than a signed 32-bit int can hold, so toInt would return its default,
    // 0; toInteger reads 64 bits.
    EXPECT_EQ(info["seed"].toInteger(), 0xCAFEBABE);
    EXPECT_EQ(info["sections"].toObject()["CITY"].toInt(), 3);
    EXPECT_EQ(info["sections"].toObject()["TILE"].toInt(), 5);
    EXPECT_FALSE(info["compressed"].toBool());
    EXPECT_EQ(info["droppedBytes"].toInt(), 0);
    EXPECT_TRUE(info["messages"].toArray().isEmpty());
}

TEST_F(CliTest, RefusedAndUnreadableFilesExitWithOne)
{
    // The file calls write their files while the list is built, whereas path only makes a name, so
    // missing.sav does not exist when the program looks for it.
    const std::vector<std::pair<QString, QString>> cases = {
        {file("bad.sav", {'C', 'I', 'V', '4', 0}), "ERROR: Invalid .SAV File"},
        {file("empty.sav", {}), "ERROR: Invalid .SAV File"},
        {path("missing.sav"), "not found"},
        {dir_.path(), "not a regular file"},
    };
    for (const auto& [input, message] : cases) {
        const CliRun run = runCli({"info", input});
        EXPECT_EQ(run.exitCode, 1) << input.toStdString();
        // Standard output stays empty on failure, so a script that reads the JSON never gets part
        // of a report.
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.contains(message.toUtf8())) << run.err.toStdString();
    }
}

TEST_F(CliTest, HelpAndVersion)
{
    EXPECT_EQ(runCli({"--help"}).exitCode, 0);
    EXPECT_TRUE(runCli({"--version"}).out.contains("2.0.0"));
    EXPECT_EQ(runCli({"edit", "--help"}).exitCode, 0);
    // No command and an unknown command are both usage errors, with the same code as a refused
    // edit argument.
    EXPECT_EQ(runCli({}).exitCode, 2);
    EXPECT_EQ(runCli({"frobnicate"}).exitCode, 2);
}

// One row of the edit table: the arguments go after the output path, and expected makes the same
// change to a fresh plan. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct EditCase {
    const char* name;
    QStringList arguments;
    std::function<void(SavePlan&)> expected;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside EditCase; without
// it a failure would print the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// CliTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CliEditTest : public CliTest, public testing::WithParamInterface<EditCase> {};

TEST_P(CliEditTest, ChangesExactlyTheBytesItShould)
{
    const QString in = file("in.sav", buildSave(standardSave()));
    const QString out = path("out.sav");
    const CliRun run = runCli(QStringList{"edit", in, "-o", out} + GetParam().arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    SavePlan plan = standardSave();
    GetParam().expected(plan);
    // Comparing whole files also catches a change outside the edited field, such as a shifted
    // section or a rewritten count.
    EXPECT_EQ(readFile(out.toStdString()), buildSave(plan));
}

// A row whose expected function is empty demands output identical to the input. For Victory, the
// bits 11 lose 8 (conquest) and gain 16 (cultural), which gives 19. The last argument names each
// test after its row.
INSTANTIATE_TEST_SUITE_P(
    Edits, CliEditTest,
    testing::Values(
        EditCase{"NoEdits", {}, [](SavePlan&) {}},
        EditCase{"Gold", {"--gold", "3=500"}, [](SavePlan& s) { s.leads[3].gold2 = 500 - s.leads[3].gold1; }},
        EditCase{"GoldUnchanged", {"--gold", "3=330"}, [](SavePlan&) {}},
        EditCase{"GoldTwice", {"--gold", "2=0", "--gold", "7=99999999"},
                 [](SavePlan& s) {
                     s.leads[2].gold2 = -s.leads[2].gold1;
                     // 99999999 is the largest amount accepted; 100000000 is among the refused
                     // arguments below.
                     s.leads[7].gold2 = 99999999 - s.leads[7].gold1;
                 }},
        EditCase{"Victory", {"--victory", "conquest=off", "--victory", "cultural=on"},
                 [](SavePlan& s) { s.game->victoryWord = (s.game->victoryWord & ~8u) | 16u; }},
        EditCase{"MultiOn", {"--multi", "on"}, [](SavePlan& s) { s.game->multiWord |= 0x18; }},
        EditCase{"RetirementTurn", {"--retirement-turn", "300"}, [](SavePlan& s) { s.retirementYear = 1550; }},
        EditCase{"Seed", {"--seed", "4294967295"}, [](SavePlan& s) { s.game->seed = 0xFFFFFFFF; }},
        EditCase{"PlayerAlreadyHuman", {"--player", "1"}, [](SavePlan&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

// As the form does beside its boxes, edit warns when the game would end at once, and
// writes the save all the same. The current turn is 120.
TEST_F(CliTest, EndTurnNotAfterTheCurrentTurnIsWarnedAbout)
{
    const QString in = file("in.sav", buildSave(standardSave()));
    const char* const warning = "warning: The game ends at once: the retirement turn is not after the current turn.";
    // Turn 121 is the first one after the current turn, and 120 itself already counts as not after
    // it.
    const std::vector<std::pair<QString, bool>> cases = {{"121", false}, {"120", true}, {"0", true}};
    for (const auto& [turn, warned] : cases) {
        SCOPED_TRACE(turn.toStdString());
        // Each turn gets its own output name, so a file from an earlier pass cannot satisfy the
        // check that the output exists.
        const QString out = path("out" + turn + ".sav");
        const CliRun run = runCli({"edit", in, "-o", out, "--retirement-turn", turn});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err.contains(warning), warned) << run.err.toStdString();
        EXPECT_TRUE(QFile::exists(out));
    }
}

TEST_F(CliTest, PlayerMovesTheChosenCivilisationIntoSlotOne)
{
    const QString in = file("in.sav", buildSave(standardSave()));
    ASSERT_EQ(runCli({"edit", in, "-o", in, "--player", "3"}).exitCode, 0);  // OUT may be IN
    const QJsonObject info = QJsonDocument::fromJson(runCli({"info", in}).out).object();
    const QJsonArray civs = info["civs"].toArray();
    // The two civilisations trade places: race 3 is now in slot 1 and race 1 in slot 3, while each
    // player number still equals its slot.
    EXPECT_EQ(civs[1].toObject()["race"].toInt(), 3);
    EXPECT_EQ(civs[1].toObject()["player"].toInt(), 1);
    EXPECT_EQ(civs[3].toObject()["race"].toInt(), 1);
    EXPECT_EQ(civs[3].toObject()["player"].toInt(), 3);
}

TEST_F(CliTest, BadArgumentsExitWithTwoAndWriteNothing)
{
    const QString in = file("in.sav", buildSave(standardSave()));
    const QString out = path("out.sav");
    // Several values lie just past a limit: 100000000 is one above the largest amount, and
    // 4294967296 is one above the largest 32-bit seed, which the edit table accepts.
    const std::vector<QStringList> cases = {
        {"--bogus"},
        {"--gold", "3=100000000"},
        {"--gold", "3=-1"},
        {"--gold", "20=5"},   // empty slot
        {"--gold", "0=5"},    // not listed: the first live slot
        {"--gold", "8=5"},    // not listed: not live
        {"--gold", "3"},
        {"--player", "20"},   // empty slot
        {"--player", "8"},    // not live
        {"--victory", "peace=on"},
        {"--multi", "yes"},
        {"--retirement-turn", "2501"},
        {"--seed", "4294967296"},
        {"--compress", "--no-compress"},
    };
    for (const QStringList& arguments : cases) {
        const CliRun run = runCli(QStringList{"edit", in, "-o", out} + arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty());
        // All cases share one output path, so a file written by one would make the later ones fail
        // too; the first failure reported is the one to look at.
        EXPECT_FALSE(QFile::exists(out)) << arguments.join(' ').toStdString();
    }
}

TEST_F(CliTest, UnwritableOutputExitsWithOneAndLeavesNothing)
{
    const QString in = file("in.sav", buildSave(standardSave()));
    const CliRun run = runCli({"edit", in, "-o", path("no/such/folder/out.sav")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("not found")) << run.err.toStdString();
}

// A protected output stays as it was: a file without write permission, or a folder that
// takes no new file (where the safe save would have to write in place).
TEST_F(CliTest, ProtectedOutputExitsWithOneAndStaysAsItWas)
{
    struct Case {
        const char* name;
        QFileDevice::Permissions file;
        QFileDevice::Permissions folder;
        const char* message;
    };
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions openFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Without the write bit no entry can be created or removed, but the execute bit still lets the
    // program reach the file inside.
    const QFileDevice::Permissions closedFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    const Case cases[] = {
        {"read-only file", readOnly, openFolder, "access denied"},
        {"read-only folder", readOnly | QFileDevice::WriteOwner, closedFolder, "the folder does not allow new files"},
    };
    const QString in = file("in.sav", buildSave(standardSave()));
    // A folder of its own keeps the changed permissions away from in.sav, which must stay
    // readable.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("out"));
    const QString folder = path("out");
    const QString out = path("out/out.sav");
    for (const Case& c : cases) {
        const ByteVector before = buildSave(standardSave());
        QFile::setPermissions(folder, openFolder);
        // The file left by the previous case may be read-only, so it is removed before a new one
        // is written.
        QFile::remove(out);
        writeFile(out.toStdString(), before);
        QFile::setPermissions(out, c.file);
        // The folder is closed last, because the file has to be created in it first.
        QFile::setPermissions(folder, c.folder);
        const CliRun run = runCli({"edit", in, "-o", out, "--seed", "7"});
        // Opened again before the checks, so that the next case and the removal of the temporary
        // folder can delete what is inside.
        QFile::setPermissions(folder, openFolder);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.err.contains(c.message)) << c.name << ": " << run.err.toStdString();
        EXPECT_EQ(readFile(out.toStdString()), before) << c.name;
        // Hidden files are listed as well, so a temporary file left behind by the save would show
        // up.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"out.sav"}) << c.name;
    }
}

// A save so large that its records do not fit the memory the process may use: one line
// on stderr and exit 1, never an abort.
TEST_F(CliTest, RunningOutOfMemoryExitsWithOne)
{
#ifdef MARROW_SANITIZED_CLI
    // AddressSanitizer reserves terabytes of shadow memory at start: no address-space
    // limit can leave it room and still make the load run out.
    GTEST_SKIP() << "marrow-cli is built with AddressSanitizer";
#endif
    // Millions of empty UNIT sections, a byte between each two: scattered like that,
    // each becomes a record of its own, so the records need almost as much memory again
    // as the file.
    constexpr std::size_t kUnits = 8'000'000;
    ByteVector save = buildSave(standardSave());
    // Four bytes of tag, four of length and one byte between make 9 bytes; 8,000,000 of them are
    // the 72 MB named below.
    const ByteVector unit = Bytes().tag("UNIT").u32(0).u8(0).data;
    ByteVector units;
    units.reserve(unit.size() * kUnits);
    for (std::size_t i = 0; i < kUnits; ++i)
        units.insert(units.end(), unit.begin(), unit.end());
    save.insert(save.begin() + 10, units.begin(), units.end());
    const QString input = file("huge.sav", save);
    units = {};
    save = {};

    QProcess process;
    // This runs in the child before marrow-cli replaces it, so the limit binds that program alone
    // and not the test, which runCli offers no way to do.
    process.setChildProcessModifier([] {
        // The image (72 MB) and its records (64 MB) together exceed it, whatever the
        // program's own libraries take.
        constexpr rlim_t kAddressSpace = rlim_t{112} << 20;
        // 112 << 20 is 117,440,512 bytes: room for the 72 MB image, but not for the 64 MB of
        // records as well. Setting the hard limit too keeps the child from raising it.
        const rlimit limit{kAddressSpace, kAddressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    process.start(MARROW_CLI_PATH, {"info", input});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray err = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("out of memory")) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
}

TEST_F(CliTest, TruncatedSavesNeverKillTheProcess)
{
    const ByteVector save = buildSave(standardSave());
    // Starts with an empty file and grows by 487 bytes, so the cuts fall at varied places in the
    // sections without a run for each length.
    for (std::size_t length = 0; length <= save.size(); length += 487) {
        const QString input = file("cut.sav", ByteVector(save.begin(), save.begin() + static_cast<std::ptrdiff_t>(length)));
        const CliRun run = runCli({"info", input});
        // Checked before the exit code, which QProcess does not define after a crash.
        ASSERT_FALSE(run.crashed) << length;
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << length;
    }
}

} // namespace
