// The core's DCL codec against libstorm's: expanding and compressing the largest real save
// (2.6 MB) with the game's dictionary. Throughput is of the expanded bytes.

#include "reference/LibstormDcl.h"
#include "savefile/DclCodec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace {

using namespace marrow;
using Bytes = std::vector<std::uint8_t>;

// Takes one save as plain bytes, compresses it with libstorm, and checks that each library can
// expand what the other wrote. Only then are four benchmarks registered, an expand and a compress
// for each side, all reading the same two buffers. Both expanders get the largest std::size_t as
// their output limit.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

Bytes readAll(const char* path)
{
    // A file that cannot be opened gives an empty range and so an empty vector, which main takes
    // as absence.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void setBytes(benchmark::State& state, std::size_t bytesPerIteration)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytesPerIteration));
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = MARROW_REALDATA_DIR "/later-gen-turn594-victory.sav";
    // Static storage lets the benchmark lambdas below use both buffers without capturing them.
    static const Bytes plain = readAll(path);
    if (plain.empty()) {
        std::printf("marrow-dcl-bench: %s is absent, nothing measured\n", path);
        return 0;
    }
    static const Bytes stream = libstorm::implode(plain);
    // Each library expands the other's stream, so two coders that agree only with themselves do
    // not pass. An expansion by explodeDcl that yields no value also compares unequal to plain and
    // ends here.
    if (explodeDcl(stream, kNoLimit) != plain || libstorm::explode(implodeDcl(plain), kNoLimit) != plain) {
        std::fprintf(stderr, "marrow-dcl-bench: the coders disagree\n");
        return 1;
    }

    benchmark::RegisterBenchmark("Expand/core", [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(explodeDcl(stream, kNoLimit));
        setBytes(state, plain.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Expand/libstorm", [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(libstorm::explode(stream, kNoLimit));
        setBytes(state, plain.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Compress/core", [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(implodeDcl(plain));
        setBytes(state, plain.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Compress/libstorm", [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(libstorm::implode(plain));
        setBytes(state, plain.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
