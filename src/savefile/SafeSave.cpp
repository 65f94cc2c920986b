/*
 * Replaces a file so that its old content stays in place until the new content is complete.
 * writeFileSafely resolves links, checks permissions and lets the caller write through a buffered
 * FileOutput into a temporary file in the same folder, then flushes, syncs, closes and renames it
 * over the destination. A failure before the rename throws, and the TemporaryFile destructor
 * removes the unfinished file.
 */
#include "SafeSave.h"

#include "FileError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace marrow {

FileOutput::FileOutput(int fd, std::filesystem::path path, std::size_t bufferSize)
    : fd_(fd)
    , path_(std::move(path))
    , buffer_(bufferSize)
{
}

// Bytes reach the file in call order: what is buffered goes out before anything written directly.
// With a 100-byte buffer holding 70, a write of 40 flushes the 70 and buffers the 40; a write of
// 100 flushes and then skips the buffer.
void FileOutput::write(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())  // an empty body has no data pointer to copy from
        return;
    if (bytes.size() > buffer_.size() - used_) {
        flush();
        if (bytes.size() >= buffer_.size()) {
            writeAll(bytes);
            return;
        }
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void FileOutput::flush()
{
    const std::size_t pending = used_;
    // Emptied before the write, so that a flush that throws does not leave the same bytes pending.
    used_ = 0;
    writeAll(std::span(buffer_.data(), pending));
}

void FileOutput::writeAll(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(errno, path_);
        }
        if (n == 0)  // a write that stores nothing counts as a full disk
            throw FileError(FileFailure::DiskFull, ENOSPC, path_);
        done += static_cast<std::size_t>(n);
    }
    written_ += done;
}

namespace {

// Follows symbolic links to the file that really receives the content.
std::filesystem::path resolveLinks(const std::filesystem::path& target)
{
    std::filesystem::path current = target;
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code ec;
        // A path that does not exist is no link either and is returned, so a new file, or the
        // missing file a link names, can be created.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec)))
            return current;
        std::filesystem::path next = std::filesystem::read_symlink(current, ec);
        if (ec)
            throw FileError::fromErrno(ec.value(), target);
        // A relative link counts from the folder that holds it: saves/a pointing to b means
        // saves/b.
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    throw FileError(FileFailure::InvalidPath, ELOOP, target);
}

// Writable for this process, and not marked read-only: a file or folder without any write
// permission bit stays protected even from a user whose privileges would override it.
bool permitsWriting(const std::filesystem::path& path, const struct stat& status)
{
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK) == 0;
}

mode_t currentUmask()
{
    // umask tells the old mask only by setting a new one, so the old value is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Owns the temporary file from creation to rename: unless commit was called, the destructor
// deletes it.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& destination)
    {
        // Using the destination's own folder keeps both names in one file system, which rename
        // needs.
        const std::filesystem::path dir = destination.has_parent_path() ? destination.parent_path() : ".";
        // Built by appending: GCC 12 at -O3 sees a false overlap in "." + name + suffix.
        std::string name = ".";
        name += destination.filename().string();
        name += ".marrow-XXXXXX";
        std::string pattern = (dir / name).string();
        fd_ = ::mkstemp(pattern.data());
        if (fd_ < 0) {
            if (errno == EACCES || errno == EPERM)
                throw FileError(FileFailure::FolderDeniesNewFiles, errno, dir);
            throw FileError::fromErrno(errno, destination);
        }
        path_ = pattern;
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!committed_)
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    [[nodiscard]] int fd() const noexcept { return fd_; }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

    void close(const std::filesystem::path& reportedPath)
    {
        const int fd = fd_;
        // Cleared first, so that the destructor does not close the same number again if close
        // fails.
        fd_ = -1;
        if (::close(fd) != 0)
            throw FileError::fromErrno(errno, reportedPath);
    }
    void commit() noexcept { committed_ = true; }

private:
    int fd_ = -1;
    std::filesystem::path path_;
    bool committed_ = false;
};

// Asks that the renamed entry itself reach the disk. Failures are ignored, as the new file is
// already in place.
void syncDirectory(const std::filesystem::path& dir)
{
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void writeFileSafely(const std::filesystem::path& target, const std::function<void(Output&)>& produce)
{
    const std::filesystem::path destination = resolveLinks(target);
    struct stat existing {};
    const bool exists = ::stat(destination.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        throw FileError(FileFailure::NotARegularFile, S_ISDIR(existing.st_mode) ? EISDIR : 0, target);
    // The rename below would replace a read-only file as easily as any other.
    if (exists && !permitsWriting(destination, existing))
        throw FileError(FileFailure::AccessDenied, EACCES, target);
    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    struct stat folderStatus {};
    // A missing folder passes this check and is reported when mkstemp fails.
    if (::stat(folder.c_str(), &folderStatus) == 0 && S_ISDIR(folderStatus.st_mode) && !permitsWriting(folder, folderStatus))
        throw FileError(FileFailure::FolderDeniesNewFiles, EACCES, folder);

    TemporaryFile temporary(destination);
    // mkstemp creates the file private; give it the target's mode, or the usual one.
    const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~currentUmask());
    // For a new file under umask 022, the mode is 0666 without those bits, that is 0644.
    if (::fchmod(temporary.fd(), mode) != 0)
        throw FileError::fromErrno(errno, target);
    if (exists)
        (void)::fchown(temporary.fd(), existing.st_uid, existing.st_gid);  // best effort

    FileOutput out(temporary.fd(), target);
    produce(out);
    out.flush();
    // Synced before the rename, so that after a crash the name does not lead to content that was
    // never stored.
    if (::fsync(temporary.fd()) != 0)
        throw FileError::fromErrno(errno, target);
    temporary.close(target);
    if (::rename(temporary.path().c_str(), destination.c_str()) != 0)
        throw FileError::fromErrno(errno, target);
    temporary.commit();
    syncDirectory(destination.parent_path());
}

} // namespace marrow
