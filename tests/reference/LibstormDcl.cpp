#include "LibstormDcl.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

// libstorm's streaming coder. StormLib.h declares only the buffer wrappers
// SCompExplode/SCompImplode, which we avoid: SCompExplode ignores the coder's result (a
// truncated stream "succeeds" with partial output), returns its input unchanged when the
// output size equals the input size, and needs the output size in advance;
// SCompImplode picks the dictionary from the input size. The streaming calls report
// whether the end marker was reached and let us stop at any output size.
extern "C" {
unsigned int implode(unsigned int (*readBuffer)(char* buffer, unsigned int* size, void* param),
                     void (*writeBuffer)(char* buffer, unsigned int* size, void* param), char* workBuffer,
                     void* param, unsigned int* type, unsigned int* dictionarySize);
unsigned int explode(unsigned int (*readBuffer)(char* buffer, unsigned int* size, void* param),
                     void (*writeBuffer)(char* buffer, unsigned int* size, void* param), char* workBuffer,
                     void* param);
}

namespace marrow::libstorm {

namespace {

constexpr unsigned int kNoError = 0;
constexpr unsigned int kBinaryMode = 0;
// libstorm allocates 36328 and 12648 bytes for the coders' work areas on LP64; the
// sizes are not published, so leave room.
constexpr std::size_t kImplodeWorkSize = 48 * 1024;
constexpr std::size_t kExplodeWorkSize = 16 * 1024;
// libstorm refuses a stream whose first read yields 4 bytes or fewer, yet the stream of
// an empty input is exactly 4: the header and a 16-bit end marker.
constexpr unsigned int kShortestStreamLibstormReads = 5;

struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    bool stopped = false;  // set to make the coder see the end of its input
};

unsigned int readSource(Source& source, char* buffer, unsigned int capacity)
{
    const std::size_t count = source.stopped ? 0 : std::min<std::size_t>(capacity, source.bytes.size() - source.position);
    if (count == 0)  // also keeps an empty input's null data away from memcpy
        return 0;
    std::memcpy(buffer, source.bytes.data() + source.position, count);
    source.position += count;
    return static_cast<unsigned int>(count);
}

struct ExplodeState {
    Source input;
    // Bytes up to here are given in blocks, the rest one at a time: the coder reads only
    // once it has used every byte it was given, so where it stops reading a byte-fed
    // input is where its stream ends. Blocks are far cheaper than a call per byte.
    std::size_t bytewiseFrom = 0;
    bool firstRead = true;
    bool exhausted = false;  // a read found no input left
    std::size_t lastRead = 0;
    bool keepOutput = true;
    std::vector<std::uint8_t> output;
    std::size_t maxOutput = 0;
    bool tooLarge = false;
    std::exception_ptr error;  // exceptions must not cross libstorm's C frames
};

unsigned int explodeRead(char* buffer, unsigned int* size, void* param)
{
    auto& state = *static_cast<ExplodeState*>(param);
    const std::size_t least = state.firstRead ? kShortestStreamLibstormReads : 1;
    state.firstRead = false;
    std::size_t wanted = least;
    if (state.input.position < state.bytewiseFrom)
        wanted = std::max(least, state.bytewiseFrom - state.input.position);
    const unsigned int count = readSource(state.input, buffer, static_cast<unsigned int>(std::min<std::size_t>(*size, wanted)));
    state.exhausted = state.exhausted || count == 0;
    state.lastRead = count;
    return count;
}

void explodeWrite(char* buffer, unsigned int* size, void* param)
{
    auto& state = *static_cast<ExplodeState*>(param);
    if (state.input.stopped || !state.keepOutput)
        return;
    if (*size > state.maxOutput - state.output.size()) {
        // Starving the coder of input makes it stop within one input block.
        state.tooLarge = true;
        state.input.stopped = true;
        return;
    }
    try {
        // Grow geometrically, but never past the limit: near it, doubling would ask for
        // up to twice the memory the limit allows.
        std::vector<std::uint8_t>& output = state.output;
        const std::size_t needed = output.size() + *size;
        if (needed > output.capacity())
            output.reserve(std::min(state.maxOutput, std::max(needed, 2 * output.capacity())));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
        output.insert(output.end(), bytes, bytes + *size);
    } catch (...) {
        state.error = std::current_exception();
        state.input.stopped = true;
    }
}

// Runs the coder over the whole input. state.input.bytes, bytewiseFrom, maxOutput and
// keepOutput are set by the caller.
unsigned int runExplode(ExplodeState& state)
{
    std::vector<char> work(kExplodeWorkSize, 0);
    const unsigned int result = ::explode(explodeRead, explodeWrite, work.data(), &state);
    if (state.error)
        std::rethrow_exception(state.error);
    return result;
}

struct ImplodeState {
    Source input;
    std::vector<std::uint8_t> output;
    std::exception_ptr error;
};

unsigned int implodeRead(char* buffer, unsigned int* size, void* param)
{
    auto& state = *static_cast<ImplodeState*>(param);
    return readSource(state.input, buffer, *size);
}

void implodeWrite(char* buffer, unsigned int* size, void* param)
{
    auto& state = *static_cast<ImplodeState*>(param);
    if (state.error)
        return;
    try {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
        state.output.insert(state.output.end(), bytes, bytes + *size);
    } catch (...) {
        state.error = std::current_exception();
        state.input.stopped = true;
    }
}

} // namespace

std::optional<std::vector<std::uint8_t>> explode(std::span<const std::uint8_t> stream, std::size_t maxOutput,
                                                 std::size_t* streamSize)
{
    const std::size_t given = stream.size();
    if (!isDclStream(stream))
        return std::nullopt;
    std::vector<std::uint8_t> padded;
    if (stream.size() < kShortestStreamLibstormReads) {
        // Zeros after the end cannot complete an end marker (its last 8 bits are ones),
        // so the padding makes no incomplete stream whole.
        padded.assign(stream.begin(), stream.end());
        padded.resize(kShortestStreamLibstormReads, 0);
        stream = padded;
    }

    ExplodeState state;
    state.input.bytes = stream;
    state.bytewiseFrom = stream.size();
    state.maxOutput = maxOutput;
    const unsigned int result = runExplode(state);
    if (result != kNoError || state.tooLarge)
        return std::nullopt;
    if (streamSize != nullptr) {
        // The coder keeps one byte read ahead of what it decoded; at the end of the input
        // that read finds nothing. Otherwise the end lies in the last block given: go over
        // the stream again, giving that block one byte at a time.
        if (!state.exhausted && state.lastRead > 1) {
            ExplodeState exact;
            exact.input.bytes = stream;
            exact.bytewiseFrom = state.input.position - state.lastRead;
            exact.maxOutput = maxOutput;
            exact.keepOutput = false;
            if (runExplode(exact) != kNoError)  // the same bytes decode the same way
                return std::nullopt;
            state.exhausted = exact.exhausted;
            state.input.position = exact.input.position;
        }
        *streamSize = std::min(state.exhausted ? state.input.position : state.input.position - 1, given);
    }
    return std::move(state.output);
}

std::vector<std::uint8_t> implode(std::span<const std::uint8_t> bytes, DclDictionary dictionary)
{
    ImplodeState state;
    state.input.bytes = bytes;
    std::vector<char> work(kImplodeWorkSize, 0);
    unsigned int type = kBinaryMode;
    // The header byte is log2 of the dictionary size in 64-byte units.
    unsigned int dictionarySize = 64u << static_cast<unsigned int>(dictionary);
    const unsigned int result = ::implode(implodeRead, implodeWrite, work.data(), &state, &type, &dictionarySize);
    if (state.error)
        std::rethrow_exception(state.error);
    if (result != kNoError)  // only for a mode or dictionary that this file never passes
        throw std::logic_error("DCL implode refused its parameters");
    return std::move(state.output);
}

} // namespace marrow::libstorm
