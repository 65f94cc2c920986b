// Saving never destroys the user's file: failures at any point leave the target as it
// was and no temporary file behind.

#include "savefile/FileError.h"
#include "savefile/SafeSave.h"
#include "support/DocTesting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marrow {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Each test gets its own folder holding a single file, so a listing of just game.sav shows that
// the target is still there and no temporary file stayed behind.
class SafeSaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart. A parameterized test's name holds a slash, as
        // in ProtectedTargetIsLeftAsItWas/ReadOnlyFile, so dir_ is then two levels deep and
        // create_directory alone would fail.
        dir_ = fs::temp_directory_path() / ("marrow-safesave-" + std::to_string(::getpid()) + "-"
                                           + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        target_ = dir_ / "game.sav";
        // The tests write other content than this, so a truncated, partly overwritten or replaced
        // target no longer compares equal.
        original_ = ByteVector(5000, 0x42);
        writeFile(target_.string(), original_);
    }
    void TearDown() override
    {
        std::error_code ec;
        // A protection test that stops early leaves the folder closed, and without write
        // permission on it remove_all could not delete the entries. The error_code overloads keep
        // a failed cleanup from throwing.
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    [[nodiscard]] std::vector<fs::path> entries() const
    {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename());
        return names;
    }

    fs::path dir_;
    fs::path target_;
    ByteVector original_;
};

TEST_F(SafeSaveTest, ReplacesTheTargetAndKeepsItsPermissions)
{
    // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
    // replacement that did not carry the mode over would show.
    fs::permissions(target_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const ByteVector content(70000, 0x17);  // larger than the write buffer
    writeFileSafely(target_, [&](Output& out) { out.write(content); });
    EXPECT_EQ(readFile(target_.string()), content);
    EXPECT_EQ(fs::status(target_).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(), std::vector<fs::path>{"game.sav"});
}

TEST_F(SafeSaveTest, SymbolicLinkStaysALinkAndItsTargetGetsTheContent)
{
    const fs::path link = dir_ / "link.sav";
    // The link's text is relative, so it has to be resolved against dir_ and not against the
    // working directory.
    fs::create_symlink("game.sav", link);
    writeFileSafely(link, [](Output& out) { out.writeU32(7); });
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(readFile(target_.string()), (ByteVector{7, 0, 0, 0}));
}

TEST_F(SafeSaveTest, OutputThatFailsAfterAnyNumberOfBytesLeavesTheTargetIntact)
{
    CollectingSink sink;
    const auto doc = loadSave(buildSave(standardSave()), sink);
    // The length of a full write bounds the loop, so every limit (0, 997, 1994 and so on) is less
    // than the document needs and each attempt has to fail.
    const ByteVector full = writeSave(*doc);
    // Fails once N bytes have gone through, for N across the whole file.
    for (std::size_t limit = 0; limit < full.size(); limit += 997) {
        try {
            writeFileSafely(target_, [&](Output& out) {
                class Limited final : public Output {
                public:
                    Limited(Output& inner, std::size_t budget) : inner_(inner), budget_(budget) {}
                    void write(std::span<const std::uint8_t> bytes) override
                    {
                        // A write that does not fit is refused whole: with 7 bytes left, an 8-byte
                        // write throws and passes nothing on. Testing first also keeps the
                        // unsigned budget from wrapping round in the subtraction.
                        if (bytes.size() > budget_)
                            throw FileError(FileFailure::DiskFull, ENOSPC, "game.sav");
                        budget_ -= bytes.size();
                        inner_.write(bytes);
                    }

                private:
                    Output& inner_;
                    std::size_t budget_;
                } limited(out, limit);
                doc->WriteSaveFile(limited);
            });
            FAIL() << "write of " << limit << " bytes reported success";
        } catch (const FileError& error) {
            EXPECT_EQ(error.cause(), FileFailure::DiskFull);
        }
        ASSERT_EQ(readFile(target_.string()), original_) << limit;
        ASSERT_EQ(entries(), std::vector<fs::path>{"game.sav"}) << limit;
    }
}

TEST_F(SafeSaveTest, FileSizeLimitIsReportedAsDiskFull)
{
    // In a child process, so that the limit does not reach the rest of the tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write call fails with an error instead, which the save can then
        // report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child leaves through _exit, because returning would run TearDown in it and delete
        // the folder the parent is about to check. Exit code 0 means the expected cause, 2 another
        // cause and 3 that the save reported success.
        try {
            writeFileSafely(target_, [](Output& out) { out.write(ByteVector(200000, 1)); });
        } catch (const FileError& error) {
            ::_exit(error.cause() == FileFailure::DiskFull ? 0 : 2);
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(target_.string()), original_);
    EXPECT_EQ(entries(), std::vector<fs::path>{"game.sav"});
}

// A write protection is honoured even by a user whose privileges would override it:
// the rename of the temporary file would otherwise replace a read-only file, and a
// folder without new files must not be written over in place either.
struct ProtectionCase {
    const char* name;
    fs::perms file;
    fs::perms folder;
    FileFailure cause;
    bool errorNamesTheFolder;
};

void PrintTo(const ProtectionCase& c, std::ostream* os) { *os << c.name; }

class SafeSaveProtectionTest : public SafeSaveTest, public testing::WithParamInterface<ProtectionCase> {};

TEST_P(SafeSaveProtectionTest, ProtectedTargetIsLeftAsItWas)
{
    const ProtectionCase& c = GetParam();
    fs::permissions(target_, c.file);
    fs::permissions(dir_, c.folder);
    try {
        writeFileSafely(target_, [](Output& out) { out.writeU32(1); });
        FAIL() << "the protected save reported success";
    } catch (const FileError& error) {
        EXPECT_EQ(error.cause(), c.cause);
        EXPECT_EQ(error.path(), c.errorNamesTheFolder ? dir_ : target_);
    }
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(readFile(target_.string()), original_);
    // Equal content alone would not show a save that lifted the protection and left it off.
    EXPECT_EQ(fs::status(target_).permissions(), c.file);
    EXPECT_EQ(entries(), std::vector<fs::path>{"game.sav"});
}

constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kReadWrite = kReadOnly | fs::perms::owner_write;
constexpr fs::perms kFolderOpen = fs::perms::owner_all;
// Mode 0500: the file inside can still be reached and listed, but entries cannot be created,
// renamed or removed.
constexpr fs::perms kFolderClosed = fs::perms::owner_read | fs::perms::owner_exec;

// With both file and folder protected, the third case expects the error to name the file, so the
// file's own protection takes precedence over the folder's.
INSTANTIATE_TEST_SUITE_P(
    Protections, SafeSaveProtectionTest,
    testing::Values(ProtectionCase{"ReadOnlyFile", kReadOnly, kFolderOpen, FileFailure::AccessDenied, false},
                    ProtectionCase{"WritableFileInReadOnlyFolder", kReadWrite, kFolderClosed,
                                   FileFailure::FolderDeniesNewFiles, true},
                    ProtectionCase{"ReadOnlyFileInReadOnlyFolder", kReadOnly, kFolderClosed, FileFailure::AccessDenied,
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SafeSaveTest, FolderRemovedMeanwhileIsNotFound)
{
    const fs::path gone = dir_ / "gone" / "game.sav";
    try {
        writeFileSafely(gone, [](Output& out) { out.writeU32(1); });
        FAIL() << "write into a missing folder reported success";
    } catch (const FileError& error) {
        EXPECT_EQ(error.cause(), FileFailure::NotFound);
    }
}

} // namespace
} // namespace marrow
