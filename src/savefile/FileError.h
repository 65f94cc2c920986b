#pragma once
// The one error type for failures of file access, reading or writing. It carries the
// cause so that the shell can word it ("Disk full while accessing %1.").

#include <filesystem>
#include <stdexcept>
#include <string>

namespace marrow {

enum class FileFailure {
    Unknown,
    NotFound,
    InvalidPath,
    TooManyOpenFiles,
    AccessDenied,
    DiskFull,
    ReadOnlyFileSystem,
    SharingViolation,
    LockViolation,
    HardwareError,
    EndOfFile,
    NotARegularFile,
    TooLarge,
    OutOfMemory,
    // The folder takes no new file, which a safe save needs beside the target; the
    // error's path is the folder.
    FolderDeniesNewFiles,
};

class FileError : public std::runtime_error {
public:
    FileError(FileFailure cause, int errnoValue, std::filesystem::path path);

    [[nodiscard]] FileFailure cause() const noexcept { return cause_; }
    [[nodiscard]] int errnoValue() const noexcept { return errno_; }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

    // Maps an errno value from open/read/write/rename to its cause.
    [[nodiscard]] static FileFailure causeFromErrno(int errnoValue) noexcept;
    [[nodiscard]] static FileError fromErrno(int errnoValue, std::filesystem::path path);

private:
    FileFailure cause_;
    int errno_;
    std::filesystem::path path_;
};

[[nodiscard]] const char* describe(FileFailure cause) noexcept;

} // namespace marrow
