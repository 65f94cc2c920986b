// Failures injected from outside the program while a save is opened or written: a full
// file system, a folder that refuses the new file or has gone, a target that another
// program replaced, and paths that are no regular file. The user's file survives,
// nothing temporary stays behind, the error names its cause, and nothing hangs.

#include "savefile/FileError.h"
#include "savefile/ImageFile.h"
#include "document/SaveDocument.h"
#include "support/DocTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marrow {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr int kChildTimeoutSeconds = 20;
constexpr int kChildHung = -SIGALRM;
constexpr int kCannotDropPrivileges = 99;
constexpr uid_t kNobody = 65534;

// Runs body in a child process, so that limits, lost privileges and a hang stay there.
// Returns the child's exit code, or minus the signal that ended it (kChildHung when it
// ran out of time).
int runInChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1000;
    if (child == 0) {
        ::alarm(kChildTimeoutSeconds);
        int code = 0;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1001;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Root may write anywhere, so permission faults are injected as an unprivileged user.
// Call only in a child process.
bool dropRootPrivileges()
{
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && ::geteuid() == kNobody;
}

// The exit code a child reports for a FileError: 0 when its cause is the expected one
// and its text names that cause and the path, otherwise a code that says what was wrong.
int checkError(const FileError& error, FileFailure expected, const fs::path& path)
{
    if (error.cause() != expected)
        return 10 + static_cast<int>(error.cause());
    const std::string text = error.what();
    if (text.find(describe(expected)) == std::string::npos || text.find(path.filename().string()) == std::string::npos)
        return 9;
    return 0;
}

constexpr int kSucceeded = 3;

class FaultInjectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path()
            / ("marrow-fault-" + std::to_string(::getpid()) + "-"
               + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        target_ = dir_ / "game.sav";

        // Large enough that the writer flushes several times before it finishes.
        SavePlan plan = standardSave();
        for (int u = 0; u < 400; ++u)
            plan.units.push_back(unitSection(u % 8, 300));
        original_ = buildSave(plan);
        writeFile(target_.string(), original_);

        doc_ = isolatedDocument();
        CollectingSink sink;
        ASSERT_TRUE(doc_->OpenFile(target_, sink));
        doc_->EditSeed(12345);  // an edit, so the saved bytes differ from the original
        edited_ = writeSave(*doc_);
        ASSERT_NE(edited_, original_);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (fs::exists(dir_, ec))
            fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }

    [[nodiscard]] std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The exit code of a child that saves the document to path and expects the cause.
    [[nodiscard]] int saveInChildExpecting(const fs::path& path, FileFailure expected,
                                           const std::function<bool()>& prepare = [] { return true; }) const
    {
        return runInChild([&] {
            if (!prepare())
                return kCannotDropPrivileges;
            try {
                saveDocument(*doc_, path);
            } catch (const FileError& error) {
                return checkError(error, expected, path);
            }
            return kSucceeded;
        });
    }

    fs::path dir_;
    fs::path target_;
    ByteVector original_;
    ByteVector edited_;
    std::unique_ptr<CMarrowDoc> doc_;
};

// --- A full file system -----------------------------------------------------------------

class FullFileSystemTest : public FaultInjectionTest, public testing::WithParamInterface<int> {};

TEST_P(FullFileSystemTest, SaveFailsAsDiskFullAndLeavesTheOriginal)
{
    // The limit in bytes: -1 stands for one byte short of the whole save, which fails
    // only at the last flush.
    const rlim_t limit = GetParam() >= 0 ? static_cast<rlim_t>(GetParam()) : static_cast<rlim_t>(edited_.size() - 1);
    const int code = saveInChildExpecting(target_, FileFailure::DiskFull, [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        return ::setrlimit(RLIMIT_FSIZE, &fileSize) == 0;
    });
    EXPECT_EQ(code, 0) << "limit " << limit;
    EXPECT_EQ(readFile(target_.string()), original_);
    EXPECT_EQ(entries(), std::vector<std::string>{"game.sav"});
}

INSTANTIATE_TEST_SUITE_P(Limits, FullFileSystemTest, testing::Values(0, 4096, 100000, -1),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param < 0 ? std::string("OneByteShort") : "Bytes" + std::to_string(info.param);
                         });

// --- The folder ---------------------------------------------------------------------------

TEST_F(FaultInjectionTest, ReadOnlyFolderRefusesTheSaveAsAccessDenied)
{
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec
                              | fs::perms::others_read | fs::perms::others_exec);
    const int code = saveInChildExpecting(target_, FileFailure::AccessDenied, dropRootPrivileges);
    if (code == kCannotDropPrivileges)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(code, 0);
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(readFile(target_.string()), original_);
    EXPECT_EQ(entries(), std::vector<std::string>{"game.sav"});
}

TEST_F(FaultInjectionTest, FolderRemovedAfterOpeningIsNotFoundAndNotRecreated)
{
    fs::remove_all(dir_);
    EXPECT_EQ(saveInChildExpecting(target_, FileFailure::NotFound), 0);
    EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(FaultInjectionTest, FolderReplacedByAFileIsAnInvalidPathAndTheFileSurvives)
{
    fs::remove_all(dir_);
    writeFile(dir_.string(), ByteVector{1, 2, 3});
    EXPECT_EQ(saveInChildExpecting(target_, FileFailure::InvalidPath), 0);
    EXPECT_EQ(readFile(dir_.string()), (ByteVector{1, 2, 3}));
    fs::remove(dir_);
}

// --- The target, replaced by another program after opening --------------------------------

TEST_F(FaultInjectionTest, TargetReplacedByALongerFileIsWrittenWholeWithNoOldTail)
{
    const fs::path other = dir_ / "other.tmp";
    writeFile(other.string(), ByteVector(original_.size() * 3, 0xEE));
    fs::rename(other, target_);
    saveDocument(*doc_, target_);
    EXPECT_EQ(readFile(target_.string()), edited_);
    EXPECT_EQ(entries(), std::vector<std::string>{"game.sav"});
}

TEST_F(FaultInjectionTest, TargetReplacedByAFolderIsRefusedAndTheFolderKept)
{
    fs::remove(target_);
    fs::create_directory(target_);
    writeFile((target_ / "inside").string(), ByteVector{9});
    EXPECT_EQ(saveInChildExpecting(target_, FileFailure::NotARegularFile), 0);
    ASSERT_TRUE(fs::is_directory(target_));
    EXPECT_EQ(readFile((target_ / "inside").string()), ByteVector{9});
    EXPECT_EQ(entries(), std::vector<std::string>{"game.sav"});
}

TEST_F(FaultInjectionTest, TargetReplacedByAFifoIsRefusedWithoutWaitingForAReader)
{
    fs::remove(target_);
    ASSERT_EQ(::mkfifo(target_.c_str(), 0644), 0) << std::strerror(errno);
    EXPECT_EQ(saveInChildExpecting(target_, FileFailure::NotARegularFile), 0);
    EXPECT_TRUE(fs::is_fifo(target_));
    EXPECT_EQ(entries(), std::vector<std::string>{"game.sav"});
}

// --- Opening what is no readable regular file ----------------------------------------------

struct OpenCase {
    const char* name;
    FileFailure cause;
    // Makes the path to open inside dir; returns it.
    std::function<fs::path(const fs::path& dir)> make;
    bool unprivileged = false;  // opened as a user that the file's permissions apply to
};

void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedOpenTest : public FaultInjectionTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(RefusedOpenTest, IsAFileErrorNamingTheCauseAndNeverHangs)
{
    const OpenCase& c = GetParam();
    const fs::path path = c.make(dir_);
    const int code = runInChild([&] {
        if (c.unprivileged && !dropRootPrivileges())
            return kCannotDropPrivileges;
        try {
            (void)readFileImage(path);
            return kSucceeded;
        } catch (const FileError& error) {
            if (const int wrong = checkError(error, c.cause, path))
                return wrong;
        }
        // The document's own open refuses it the same way and stays empty.
        CMarrowDoc doc;
        CollectingSink sink;
        try {
            (void)doc.OpenFile(path, sink);
            return kSucceeded;
        } catch (const FileError& error) {
            if (const int wrong = checkError(error, c.cause, path))
                return 50 + wrong;
        }
        return doc.LoadSucceeded || doc.Early().LeadCount() != 0 || !sink.messages.empty() ? 97 : 0;
    });
    if (code == kCannotDropPrivileges)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_NE(code, kChildHung) << "opening " << path << " hangs";
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedOpenTest,
    testing::Values(
        OpenCase{"Folder", FileFailure::NotARegularFile, [](const fs::path& dir) { return dir; }},
        OpenCase{"Fifo", FileFailure::NotARegularFile,
                 [](const fs::path& dir) {
                     const fs::path fifo = dir / "pipe.sav";
                     (void)::mkfifo(fifo.c_str(), 0644);
                     return fifo;
                 }},
        OpenCase{"CharacterDevice", FileFailure::NotARegularFile, [](const fs::path&) { return fs::path("/dev/zero"); }},
        OpenCase{"Missing", FileFailure::NotFound, [](const fs::path& dir) { return dir / "missing.sav"; }},
        OpenCase{"DanglingLink", FileFailure::NotFound,
                 [](const fs::path& dir) {
                     fs::create_symlink(dir / "gone.sav", dir / "link.sav");
                     return dir / "link.sav";
                 }},
        OpenCase{"Unreadable", FileFailure::AccessDenied,
                 [](const fs::path& dir) {
                     const fs::path file = dir / "locked.sav";
                     writeFile(file.string(), buildSave(standardSave()));
                     fs::permissions(file, fs::perms::none);
                     return file;
                 },
                 true},
        OpenCase{"LargerThanAnImageCanHold", FileFailure::TooLarge,
                 [](const fs::path& dir) {
                     // Sparse: takes no space, and nothing may be allocated for it.
                     const fs::path file = dir / "huge.sav";
                     writeFile(file.string(), ByteVector{'C', 'I', 'V', '3', 0});
                     fs::resize_file(file, kMaxImageSize + 1);
                     return file;
                 }}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace marrow
