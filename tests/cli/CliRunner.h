#pragma once
// Runs marrow-cli as a user would, in a scratch folder of its own.

#include "support/SaveBuilder.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace clitest {

struct CliRun {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

inline CliRun runCli(const QStringList& arguments)
{
    QProcess process;
    process.start(MARROW_CLI_PATH, arguments);
    process.waitForFinished(60000);
    CliRun run;
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A fixture with a private folder for the files a test hands to marrow-cli.
class CliFolderTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString file(const QString& name, const marrow::test::ByteVector& bytes)
    {
        const QString path = dir_.filePath(name);
        marrow::test::writeFile(path.toStdString(), bytes);
        return path;
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

} // namespace clitest
