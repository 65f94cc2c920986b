/*
 * Loads a whole regular file into memory as a FileImage, expanded when it holds a compressed
 * stream. readFileImage opens, checks and reads the file, then passes the buffer and the count of
 * bytes really read to imageFromStoredBytes, which also serves bytes already in memory. Failed
 * system calls and failed allocations leave readFileImage as FileError.
 */
#include "ImageFile.h"

#include "DclCodec.h"
#include "FileError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace marrow {

namespace {

// Closes the descriptor on each way out of readFileImage, the throws included; a negative value
// stands for a failed open and is left alone.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const noexcept { return fd_; }

private:
    int fd_;
};

} // namespace

FileImage readFileImage(const std::filesystem::path& path)
{
    // O_NONBLOCK so that opening a FIFO or a device never waits for a writer.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        throw FileError::fromErrno(errno, path);
    struct stat info {};
    // fstat asks about the open descriptor, so type and size belong to the file being read even if
    // the path is renamed meanwhile.
    if (::fstat(fd.get(), &info) != 0)
        throw FileError::fromErrno(errno, path);
    if (!S_ISREG(info.st_mode))
        throw FileError(FileFailure::NotARegularFile, S_ISDIR(info.st_mode) ? EISDIR : 0, path);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > kMaxImageSize)
        throw FileError(FileFailure::TooLarge, EFBIG, path);

    platform::ImageBuffer buffer;
    try {
        buffer = platform::ImageBuffer(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw FileError(FileFailure::OutOfMemory, ENOMEM, path);
    }
    std::size_t got = 0;
    // read may return fewer bytes than asked, so the loop goes on until size is reached. Bytes
    // appended after fstat are not read.
    while (got < size) {
        const ssize_t n = ::read(fd.get(), buffer.data() + got, static_cast<std::size_t>(size) - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(errno, path);
        }
        if (n == 0)
            break;  // the file shrank meanwhile: keep what was read
        got += static_cast<std::size_t>(n);
    }
    try {
        return imageFromStoredBytes(std::move(buffer), got);
    } catch (const std::bad_alloc&) {
        throw FileError(FileFailure::OutOfMemory, ENOMEM, path);
    }
}

FileImage imageFromStoredBytes(platform::ImageBuffer stored, std::size_t size)
{
    FileImage image;
    image.read = std::move(stored);
    image.readSize = std::min(size, image.read.size());
    const std::span<const std::uint8_t> raw = image.view();
    if (!isDclStream(raw))
        return image;
    const std::size_t limit = dclOutputLimit(raw.size(), static_cast<std::size_t>(kMaxImageSize));
    std::size_t streamSize = raw.size();
    std::optional<std::vector<std::uint8_t>> expanded = explodeDcl(raw, limit, &streamSize);
    if (expanded) {
        image.dictionary = static_cast<DclDictionary>(raw[1]);  // raw goes with `read`
        // raw views the memory of `read`, so these bytes are copied out before the reset. In a
        // 1000-byte file whose stream ends at 990, the last 10 are kept.
        image.trailing.assign(raw.begin() + static_cast<std::ptrdiff_t>(streamSize), raw.end());
        image.bytes = std::move(*expanded);
        // Once `read` is empty, view() turns to `bytes`.
        image.read.reset();
        image.readSize = 0;
        image.compressed = true;
        image.trailingBytes = raw.size() - streamSize;
    }
    return image;
}

} // namespace marrow
