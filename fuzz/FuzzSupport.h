#pragma once
// Pieces shared by the fuzz targets.

#include "savefile/MessageSink.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace marrow::fuzz {

// Takes every message apart so that a dangling or unterminated text shows up under
// ASan, and keeps nothing.
class DiscardingSink final : public MessageSink {
public:
    void report(std::string_view message) override
    {
        for (const char c : message)
            checksum_ += static_cast<unsigned char>(c);
    }

private:
    std::size_t checksum_ = 0;
};

// A broken property is a finding: report it and abort, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

} // namespace marrow::fuzz
