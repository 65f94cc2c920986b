// Micro-benchmarks: the reader's scan over bytes that hold no tag, whole-document load
// and write of the huge save, and load and save of each record kind at realistic sizes.
// Throughput is reported as bytes per second of section data.

#include "support/DocTesting.h"
#include "support/HugeSave.h"

#include "savefile/SectionRecords.h"
#include "savefile/TagSearch.h"
#include "savefile/Tags.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <malloc.h>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

using namespace marrow;
using namespace marrow::test;

// Builds the bytes of each record kind from test plans, loads them once as a check, and registers
// load and save benchmarks that share those bytes and the loaded record. The tag finder's
// benchmarks are also registered from main, while the BENCHMARK macros add the document scan, load
// and write during static initialization. All of them wait in the library's list until main runs
// it, so whatever a closure needs must outlive the function that registered it. The two huge-save
// benchmarks share one image, built on first use.
const std::optional<std::filesystem::path> kNoInstall;
// Handed to the BIC load, which is thereby told of no install folder, whatever this machine has.
const InstallFolderFinder kIsolated = [] { return kNoInstall; };

void setBytes(benchmark::State& state, std::size_t bytesPerIteration)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytesPerIteration));
}

// Registers Load/NAME and Save/NAME for one record kind. load(record, image, sink) returns
// the bytes consumed; a record that does not consume its whole section is a builder or
// record fault, and no figure is given for it.
template <typename Record, typename LoadFn, typename SaveFn>
void registerKind(const std::string& name, ByteVector bytes, LoadFn load, SaveFn save)
{
    // The lambdas run long after this function returns, so they hold shared pointers; copying a
    // closure then copies no record data.
    const auto data = std::make_shared<const ByteVector>(std::move(bytes));
    const auto loaded = std::make_shared<Record>();
    CollectingSink sink;
    const std::int32_t consumed = load(*loaded, Image(*data), sink);
    // The sign is tested before the cast, as a negative count would become a huge unsigned one. A
    // message in the sink is a failure too, even when the byte count is right.
    if (consumed < 0 || static_cast<std::size_t>(consumed) != data->size() || !sink.messages.empty()) {
        std::fprintf(stderr, "%s: loads %d of %zu bytes%s%s\n", name.c_str(), consumed, data->size(),
                     sink.messages.empty() ? "" : ", ", sink.messages.empty() ? "" : sink.messages.front().c_str());
        // Ends the whole run, so a bad record cannot go unnoticed among good figures.
        std::exit(1);
    }

    benchmark::RegisterBenchmark(("Load/" + name).c_str(), [data, load](benchmark::State& state) {
        CollectingSink quiet;
        for (auto _ : state) {
            Record record;  // the reader creates a record for every section
            benchmark::DoNotOptimize(load(record, Image(*data), quiet));
        }
        setBytes(state, data->size());
    });
    benchmark::RegisterBenchmark(("Save/" + name).c_str(), [data, loaded, save](benchmark::State& state) {
        MemoryOutput out;
        // Reserved once, and clear() keeps the capacity, so the timed loop measures the save and
        // not the growth of the buffer.
        out.bytes.reserve(data->size());
        for (auto _ : state) {
            out.bytes.clear();
            save(*loaded, out);
            benchmark::DoNotOptimize(out.bytes.data());
        }
        setBytes(state, data->size());
    });
}

// Adapts records whose Load needs only the image, an offset and the sink, and whose Save needs
// only the output, to the two callables registerKind expects.
template <typename Record>
void registerPlain(const std::string& name, ByteVector bytes)
{
    registerKind<Record>(
        name, std::move(bytes), [](Record& r, Image image, MessageSink& sink) { return r.Load(image, 0, sink); },
        [](const Record& r, Output& out) { r.Save(out); });
}

void registerRecordKinds()
{
    const SavePlan huge = hugeSavePlan();
    // These counts describe the sections built below and are passed again to Load and Save,
    // because GAME and LEAD take them as arguments. Build and load must use the same plan.
    const RulesPlan rules = huge.rules;
    const int techs = rules.techs, bldgs = rules.bldgs, prtos = rules.prtos, goods = rules.goods;
    const std::int32_t ruleWord = rules.ruleWord;
    const std::uint8_t version = huge.formatVersion;

    registerPlain<CTILE>("TILE/28", tileOwnerSection(3));
    registerPlain<CTILE>("TILE/118", tileMaskSection({1, 2, 3, 4}));
    registerPlain<CUNIT>("UNIT/300", unitSection(2, 300));
    registerPlain<CCLNY>("CLNY/20", clnySection(2));
    registerPlain<CPALV>("PALV/16", plainSection("PALV", patternBody(16)));
    registerPlain<CWRLD>("WRLD/20", plainSection("WRLD", patternBody(20)));
    registerPlain<CCONT>("CONT/8", plainSection("CONT", patternBody(8)));
    registerPlain<CRPLS>("RPLS", rplsSection(RplsPlan{{{"a", "bc", "def"}, {}, {"g"}}}));
    registerPlain<CHIST>("HIST/500", histSection(huge.histCounts));
    registerPlain<CCITYGROUP>("CITY-group/10", cityGroup(huge.cities.front()));

    registerKind<CBIC_>(
        "BIC", bicSection(rulesBlock(rules)),
        [](CBIC_& r, Image image, MessageSink& sink) { return r.Load(image, 0, sink, kIsolated); },
        [](const CBIC_& r, Output& out) { r.Save(out); });
    registerKind<CGAME>(
        "GAME", gameSection(*huge.game, rules),
        [=](CGAME& r, Image image, MessageSink& sink) { return r.Load(image, 0, techs, bldgs, prtos, sink); },
        [=](const CGAME& r, Output& out) { r.Save(out, techs, bldgs, prtos); });
    // Captures by reference, which is fine as it is called only within this function. The lambdas
    // inside it copy the counts, since they run after these locals are gone.
    const auto registerLead = [&](const std::string& name, const LeadPlan& lead) {
        registerKind<CLEAD>(
            name, leadSection(lead, rules, version),
            [=](CLEAD& r, Image image, MessageSink& sink) {
                return r.Load(image, 0, version, CMarrowDoc::kLeadSlotCount, bldgs, prtos, ruleWord, goods, sink);
            },
            [=](const CLEAD& r, Output& out) {
                r.Save(out, version, CMarrowDoc::kLeadSlotCount, bldgs, prtos, ruleWord, goods);
            });
    };
    registerLead("LEAD/live", huge.leads.front());
    registerLead("LEAD/dead", huge.leads.back());
}

// The reader's byte-by-byte scan: every byte is examined and none is taken.
void scanWithoutTags(benchmark::State& state)
{
    // The argument is in MiB: 16 << 20 is 16,777,216 bytes. The image is built before the loop and
    // so is not timed.
    const ByteVector image = buildWorstCaseScan(static_cast<std::size_t>(state.range(0)) << 20);
    for (auto _ : state) {
        CollectingSink sink;
        const auto doc = isolatedDocument();
        benchmark::DoNotOptimize(doc->ReadSaveFile(image, sink));
    }
    setBytes(state, image.size());
}
BENCHMARK(scanWithoutTags)->Name("Scan/no-tags")->Arg(16)->Unit(benchmark::kMillisecond);

// The finder alone over the same bytes (the document's copy of the image left out), by
// each path this processor offers: Scan/find/PATH/16.
void registerTagFinds()
{
    // Static, so the lambda below can use it without a capture. The size must follow the list:
    // raised alone, it would leave a zero entry at the end for the finder.
    static constexpr std::array<std::uint32_t, 15> kTags = {
        tag::BIC_, tag::GAME, tag::CNSL, tag::TUTR, tag::FAXX, tag::HIST, tag::RPLS, tag::LEAD,
        tag::WRLD, tag::TILE, tag::UNIT, tag::CLNY, tag::CONT, tag::PALV, tag::CITY};
    const std::pair<TagSearchPath, const char*> paths[] = {
        {TagSearchPath::Portable, "portable"}, {TagSearchPath::Avx2, "avx2"}, {TagSearchPath::Avx512Vbmi, "avx512vbmi"}};
    for (const auto& [path, name] : paths) {
        // A path this processor lacks is left out of the list, so the names reported can differ
        // between machines.
        if (!TagFinder::offers(path))
            continue;
        benchmark::RegisterBenchmark((std::string("Scan/find/") + name).c_str(), [path](benchmark::State& state) {
            const ByteVector image = buildWorstCaseScan(static_cast<std::size_t>(state.range(0)) << 20);
            const TagFinder finder(kTags);
            // The search begins at offset 0, and the throughput counts the whole image; that holds
            // only because no tag is there to end the search early.
            for (auto _ : state)
                benchmark::DoNotOptimize(finder.find(image, 0, path));
            setBytes(state, image.size());
        })->Arg(16)->Unit(benchmark::kMillisecond);
    }
}

const ByteVector& hugeSave()
{
    // Built at the first call, from inside a benchmark, so a run filtered to other benchmarks does
    // not pay for it.
    static const ByteVector bytes = buildHugeSave();
    return bytes;
}

// Heap bytes in use (glibc), for what the records of a loaded document hold.
double heapInUse()
{
    // Both fields are needed: glibc serves large allocations by mmap and counts them in hblkhd,
    // not in uordblks.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

void loadHugeSave(benchmark::State& state)
{
    const ByteVector& bytes = hugeSave();
    for (auto _ : state) {
        CollectingSink sink;
        benchmark::DoNotOptimize(loadSave(bytes, sink));
    }
    setBytes(state, bytes.size());
    // What the loaded records hold on the heap, per byte of the file they came from.
    const double before = heapInUse();
    CollectingSink sink;
    const auto doc = loadSave(bytes, sink);
    // Read while doc is still alive and after the timed loop. If a 10 MB file raised the heap by
    // 15 MB, the counter would show 1.5.
    state.counters["heap/file"] = (heapInUse() - before) / static_cast<double>(bytes.size());
}
BENCHMARK(loadHugeSave)->Name("Document/load-huge")->Unit(benchmark::kMillisecond);

void writeHugeSave(benchmark::State& state)
{
    const ByteVector& bytes = hugeSave();
    CollectingSink sink;
    // Loaded once outside the loop, so only the writing is timed.
    const auto doc = loadSave(bytes, sink);
    MemoryOutput out;
    out.bytes.reserve(bytes.size());
    for (auto _ : state) {
        out.bytes.clear();
        doc->WriteSaveFile(out);
        benchmark::DoNotOptimize(out.bytes.data());
    }
    setBytes(state, bytes.size());
}
BENCHMARK(writeHugeSave)->Name("Document/write-huge")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    registerRecordKinds();
    registerTagFinds();
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; anything left over, such as a mistyped
    // flag, ends the run before any measurement.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
