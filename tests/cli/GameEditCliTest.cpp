// marrow-cli edit's changes to the game and marrow-cli check: what is printed, what is
// refused before anything is written, and that every copy agrees afterwards.

#include "CliRunner.h"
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

class GameEditCliTest : public clitest::CliFolderTest {
protected:
    void SetUp() override
    {
        CliFolderTest::SetUp();
        const std::filesystem::path contest = std::filesystem::path(MARROW_REALDATA_DIR) / "contest-a-turn238.dcl.sav";
        if (!std::filesystem::exists(contest))
            GTEST_SKIP() << "no contest save";
        save_ = QString::fromStdString(contest.string());
    }
    QString save_;
};

TEST_F(GameEditCliTest, ChangesAreReportedAndEveryCopyAgrees)
{
    const QString out = path("out.sav");
    const CliRun edit = runCli({"edit", save_, "-o", out, "--grant-tech", "3=theory of gravity", "--unit", "2:experience=Elite",
                                "--reveal-map", "6", "--grant-tech", "1=0", "--json"});
    ASSERT_EQ(edit.exitCode, 0) << edit.err.toStdString();
    // Granting a technology already known is no error, but said.
    EXPECT_TRUE(edit.err.contains("no change")) << edit.err.toStdString();
    const QJsonArray reports = QJsonDocument::fromJson(edit.out).array();
    ASSERT_EQ(reports.size(), 4);
    EXPECT_EQ(reports[0].toObject()["option"].toString(), "--grant-tech 3=theory of gravity");
    // The prerequisites France lacks come with it, each a change of its own.
    EXPECT_GT(reports[0].toObject()["changes"].toArray().size(), 1);
    const QJsonObject experience = reports[1].toObject()["changes"].toArray()[0].toObject();
    EXPECT_EQ(experience["unit"].toInt(), 2);
    EXPECT_EQ(experience["to"].toInt(), 3);
    EXPECT_TRUE(reports[3].toObject()["noChange"].toBool());

    const CliRun check = runCli({"check", out, "--json"});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(check.out).object()["agree"].toBool());
}

TEST_F(GameEditCliTest, RefusalsWriteNothing)
{
    const QString early = file("early.sav", buildSave(standardSave()));
    struct Case {
        QStringList edit;
        QString save;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--grant-tech", "0=1"}, save_, "barbarians"},
        {{"--grant-tech", "1=Atlantis"}, save_, "no technology is named"},
        {{"--unit", "2:speed=3"}, save_, "experience, damage, type or owner"},
        {{"--unit", "2:damage=99"}, save_, "below the hit points"},
        {{"--building", "0=Granary"}, save_, "+BUILDING"},
        {{"--reveal-map", "1"}, early, "early save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit.join(' ').toStdString());
        const QString out = path("refused.sav");
        const CliRun run = runCli(QStringList{"edit", c.save, "-o", out} + c.edit);
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(GameEditCliTest, CheckNamesADisagreement)
{
    // Slot 1's count of technologies known, one too many: the check names it and where.
    const QString out = path("plain.sav");
    ASSERT_EQ(runCli({"edit", save_, "-o", out, "--no-compress"}).exitCode, 0);
    const CliRun info = runCli({"check", out, "--json"});
    ASSERT_EQ(info.exitCode, 0);
    QFile saved(out);
    ASSERT_TRUE(saved.open(QIODevice::ReadWrite));
    QByteArray bytes = saved.readAll();
    // LEAD +388 of slot 1: the body of the second LEAD section of 5532 bytes (the rules
    // block holds a LEAD table of another kind).
    const QByteArray frame("LEAD\x9c\x15\x00\x00", 8);
    qsizetype lead = bytes.indexOf(frame);
    lead = bytes.indexOf(frame, lead + 8);
    ASSERT_GT(lead, 0);
    const qsizetype count = lead + 8 + 388;
    bytes[count] = static_cast<char>(bytes[count] + 1);
    saved.seek(0);
    saved.write(bytes);
    saved.close();
    const CliRun check = runCli({"check", out, "--json"});
    EXPECT_EQ(check.exitCode, 3);
    const QJsonObject report = QJsonDocument::fromJson(check.out).object();
    EXPECT_FALSE(report["agree"].toBool());
    const QJsonObject first = report["disagreements"].toArray()[0].toObject();
    EXPECT_EQ(first["fact"].toString(), "technologies known");
    EXPECT_EQ(first["slot"].toInt(), 1);
    EXPECT_EQ(first["offset"].toInteger(), count);
    EXPECT_EQ(runCli({"check", file("early.sav", buildSave(standardSave()))}).exitCode, 1);
}

} // namespace
