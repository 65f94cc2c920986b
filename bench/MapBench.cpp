// Time to read and draw a map: the builder's 130 x 130 world (always there) and the
// largest real map (the 130 x 130 save in the shared folder, when it is there), at one,
// four and twelve pixels per half square. The aim is one pixel per half square of the
// 130 x 130 map within 50 ms; nothing here asserts it.

#include "support/DocTesting.h"
#include "support/LaterSaveBuilder.h"

#include "map/MapImage.h"
#include "map/WorldMap.h"
#include "savefile/ImageFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using namespace marrow;

std::shared_ptr<CMarrowDoc> builtWorld()
{
    test::LaterSavePlan plan;
    plan.width = 130;
    plan.height = 130;
    CollectingSink sink;
    return test::loadSave(test::buildLaterSave(plan), sink);
}

std::shared_ptr<CMarrowDoc> realWorld(const std::filesystem::path& path)
{
    if (!std::filesystem::exists(path))
        return nullptr;
    const FileImage image = readFileImage(path);
    const auto view = image.view();
    CollectingSink sink;
    return test::loadSave(test::ByteVector(view.begin(), view.end()), sink);
}

void registerWorld(const std::string& name, std::shared_ptr<CMarrowDoc> doc)
{
    if (!doc)
        return;
    auto world = std::make_shared<map::MapReading>(map::readWorldMap(*doc));
    if (!world->map) {
        std::fprintf(stderr, "%s: no map: %s\n", name.c_str(), world->why.c_str());
        return;
    }
    benchmark::RegisterBenchmark(("Read/" + name).c_str(), [doc](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(map::readWorldMap(*doc));
    })->Unit(benchmark::kMillisecond);
    for (const int scale : {1, 4, 12}) {
        benchmark::RegisterBenchmark(("Render/" + name + "/scale:" + std::to_string(scale)).c_str(),
                                     [world, scale](benchmark::State& state) {
                                         for (auto _ : state)
                                             benchmark::DoNotOptimize(map::renderMap(*world->map, scale));
                                     })
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* shared = std::getenv("MARROW_BENCH_REALDATA");
    const std::filesystem::path folder = shared != nullptr ? shared : MARROW_REALDATA_DIR;
    registerWorld("builder-130x130", builtWorld());
    registerWorld("later-gen-large-map", realWorld(folder / "later-gen-large-map.sav"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
