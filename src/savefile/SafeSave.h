#pragma once
// Saving that never destroys the user's file: everything is written to a new temporary
// file beside the target, flushed to disk, and renamed over the target only when every
// byte was written. On any failure the temporary file is removed and the target is left
// exactly as it was. A target that is a symbolic link stays a link; the file it points
// to gets the new content. The target's permissions are kept.

#include "Output.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace marrow {

// Buffered writes to an open file descriptor; a failure throws FileError naming the path.
class FileOutput final : public Output {
public:
    FileOutput(int fd, std::filesystem::path path, std::size_t bufferSize = 1 << 16);
    void write(std::span<const std::uint8_t> bytes) override;
    void flush();
    [[nodiscard]] std::uint64_t bytesWritten() const noexcept { return written_; }

private:
    void writeAll(std::span<const std::uint8_t> bytes);

    int fd_;
    std::filesystem::path path_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
};

// Runs produce with an output that ends up at target, or throws FileError and leaves the
// target untouched.
void writeFileSafely(const std::filesystem::path& target, const std::function<void(Output&)>& produce);

} // namespace marrow
