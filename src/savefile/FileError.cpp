/*
 * Turns an error number from a failed system call, or a cause the caller picks, into an exception
 * that carries the cause, the number and the path. The number is first sorted into a coarser
 * cause, the cause then gives a fixed phrase, and path, phrase and system text are joined into the
 * message when the exception is built. The original number is kept beside the cause, since several
 * numbers share one cause.
 */
#include "FileError.h"

#include <cerrno>
#include <cstring>

namespace marrow {

namespace {
std::string composeWhat(FileFailure cause, int errnoValue, const std::filesystem::path& path)
{
    std::string text = path.string() + ": " + describe(cause);
    // Zero means no system error lies behind the failure, so the message ends after the phrase.
    // With ENOENT and path a.sav it reads "a.sav: not found (No such file or directory)" on Linux.
    if (errnoValue != 0)
        text += std::string(" (") + std::strerror(errnoValue) + ")";
    return text;
}
} // namespace

// The base class is initialised before the members, so the message is composed while path still
// holds its value; only then is it moved into path_.
FileError::FileError(FileFailure cause, int errnoValue, std::filesystem::path path)
    : std::runtime_error(composeWhat(cause, errnoValue, path))
    , cause_(cause)
    , errno_(errnoValue)
    , path_(std::move(path))
{
}

// EndOfFile, TooLarge and FolderDeniesNewFiles never come from here; code that means them must
// name the cause itself.
FileFailure FileError::causeFromErrno(int errnoValue) noexcept
{
    switch (errnoValue) {
    case ENOENT:
        return FileFailure::NotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return FileFailure::InvalidPath;
    case EMFILE:
    case ENFILE:
        return FileFailure::TooManyOpenFiles;
    case EACCES:
    case EPERM:
        return FileFailure::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileFailure::DiskFull;
    case EROFS:
        return FileFailure::ReadOnlyFileSystem;
    case ETXTBSY:
    case EBUSY:
        return FileFailure::SharingViolation;
    case ENOLCK:
    // On Linux this is the same value as EAGAIN, so a separate case for that would not compile.
    case EWOULDBLOCK:
        return FileFailure::LockViolation;
    case EIO:
        return FileFailure::HardwareError;
    case EISDIR:
        return FileFailure::NotARegularFile;
    case ENOMEM:
        return FileFailure::OutOfMemory;
    default:
        return FileFailure::Unknown;
    }
}

FileError FileError::fromErrno(int errnoValue, std::filesystem::path path)
{
    return FileError(causeFromErrno(errnoValue), errnoValue, std::move(path));
}

const char* describe(FileFailure cause) noexcept
{
    switch (cause) {
    case FileFailure::NotFound:
        return "not found";
    case FileFailure::InvalidPath:
        return "invalid path";
    case FileFailure::TooManyOpenFiles:
        return "too many open files";
    case FileFailure::AccessDenied:
        return "access denied";
    case FileFailure::DiskFull:
        return "disk full";
    case FileFailure::ReadOnlyFileSystem:
        return "read-only file system";
    case FileFailure::SharingViolation:
        return "sharing violation";
    case FileFailure::LockViolation:
        return "locking violation";
    case FileFailure::HardwareError:
        return "hardware I/O error";
    case FileFailure::EndOfFile:
        return "access past the end of the file";
    case FileFailure::NotARegularFile:
        return "not a regular file";
    case FileFailure::TooLarge:
        return "file too large";
    case FileFailure::OutOfMemory:
        return "out of memory";
    case FileFailure::FolderDeniesNewFiles:
        return "the folder does not allow new files";
    // With no default label, the compiler can warn when a new cause lacks a phrase.
    case FileFailure::Unknown:
        break;
    }
    return "unknown error";
}

} // namespace marrow
