// Writes the seed corpora of the fuzz jobs from the test builder, one folder per job:
// marrow-fuzz-corpus OUT [REALDATA]. Files of the game found in REALDATA are added as
// seeds too; they are read from there and never copied into the tree. Real files seed
// jobs of their own (the saves fuzz-save-roundtrip-real, the rules files
// fuzz-rules-parser-real, the compressed rules file fuzz-dcl-decompress-real), and so do
// the builder's complete later saves (fuzz-save-roundtrip-later): they are tens to
// thousands of times the builder's seeds, and a job's inputs grow to its largest seed,
// so the main jobs keep small seeds and their rate.

#include "support/LaterSaveBuilder.h"
#include "support/SaveBuilder.h"

#if __has_include("savefile/DclCodec.h")
#include "savefile/DclCodec.h"
#define MARROW_FUZZ_HAVE_DCL 1
#endif

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace marrow::test;

struct Seed {
    std::string name;
    ByteVector bytes;
};

ByteVector textBytes(const std::string& text)
{
    return ByteVector(text.begin(), text.end());
}

std::vector<Seed> saveSeeds()
{
    std::vector<Seed> seeds;
    seeds.push_back({"standard.sav", buildSave(standardSave())});

    for (const std::uint8_t version : {std::uint8_t(12), std::uint8_t(15)}) {
        SavePlan save = standardSave();
        save.formatVersion = version;
        seeds.push_back({"format-" + std::to_string(version) + ".sav", buildSave(save)});
    }
    {
        // Header-only rules: every count is zero, the GAME and LEAD bodies shrink.
        SavePlan save = standardSave();
        save.rules.headerOnly = true;
        seeds.push_back({"header-only-rules.sav", buildSave(save)});
    }
    {
        SavePlan save = standardSave();
        save.game->contCount = 0;
        save.palvs = 0;
        save.rpls.reset();
        save.tutr = save.cnsl = save.faxx = false;
        seeds.push_back({"sparse.sav", buildSave(save)});
    }
    {
        SavePlan save;
        save.game.reset();
        save.leads = {LeadPlan{}};
        save.rules.races = {};
        save.histCounts = {};
        seeds.push_back({"no-game.sav", buildSave(save)});
    }
    {
        SavePlan save = standardSave();
        save.rpls = RplsPlan{{{"", "x", "a longer replay text"}, {}, {"y"}, {"z", "w"}}};
        save.histCounts = {0, 1, 2, 3, -1, 0};
        save.palvs = 5;
        seeds.push_back({"replay.sav", buildSave(save)});
    }
    {
        // Every kind of section but LEAD (at least 4.5 KB each): a seed of a few KB, on
        // which the main job runs fastest.
        SavePlan save = standardSave();
        save.leads.clear();
        save.rules.races.resize(2);
        seeds.push_back({"no-leads.sav", buildSave(save)});
    }
    {
        // Every kind of section with two LEADs (4.5 KB each), to fit the main job's 16 KB.
        SavePlan save = standardSave();
        save.leads.resize(2);
        save.rules.races.resize(2);
        seeds.push_back({"two-leads.sav", buildSave(save)});
    }
    {
        Bytes header;
        header.text("CIV3").u8(1).u8(16).u8(2).u8(3).u8(4);
        seeds.push_back({"header.sav", header.data});
    }

    return seeds;
}

// Complete saves of the later generation. Every one holds 32 LEAD groups of 5.5 KB, so
// they are too large for the main job's inputs and seed a mid-size job of their own.
std::vector<Seed> laterSeeds()
{
    std::vector<Seed> seeds;
    // The later generation: a rules block with its tables keeps the layout's counts (and
    // so the file) small; without tables the layout takes the game's default counts.
    seeds.push_back({"later.sav", buildLaterSave(LaterSavePlan{})});
    {
        LaterSavePlan save;
        save.subVersion = 8;
        seeds.push_back({"later-subversion-8.sav", buildLaterSave(save)});
    }
    {
        LaterSavePlan save;
        save.rules.tables = false;
        save.leads.resize(2);
        save.units = 1;
        save.cities = 0;
        save.colonies = 0;
        save.replayTexts = {};
        seeds.push_back({"later-no-tables.sav", buildLaterSave(save)});
    }
    return seeds;
}

std::vector<Seed> rulesSeeds()
{
    std::vector<Seed> seeds;
    seeds.push_back({"default.bic", rulesBlock(RulesPlan{})});
    {
        RulesPlan rules;
        rules.headerOnly = true;
        seeds.push_back({"header-only.bic", rulesBlock(rules)});
    }
    {
        RulesPlan rules;
        rules.techs = rules.bldgs = rules.prtos = rules.goods = 0;
        rules.races = {};
        rules.headerBytes = {};
        seeds.push_back({"empty-tables.bic", rulesBlock(rules)});
    }
    {
        RulesPlan rules;
        rules.techs = 80;
        rules.bldgs = 40;
        rules.prtos = 30;
        rules.goods = 20;
        rules.races = {"", "A race name that is longer than the thirty-nine characters of a row", "Romans"};
        seeds.push_back({"large.bic", rulesBlock(rules)});
    }
    return seeds;
}

std::vector<Seed> systemRegSeeds()
{
    const std::string header = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n";
    const std::string key = "[Software\\\\Infogrames Interactive\\\\Civilization III] 1700000000\n#time=1d9\n";
    const std::string wowKey =
        "[Software\\\\Wow6432Node\\\\Infogrames Interactive\\\\Civilization III] 1700000000\n";
    return {
        {"plain.reg", textBytes(header + key + "\"Install_Path\"=\"C:\\\\Program Files\\\\Civ3\\\\\"\n")},
        {"wow64.reg", textBytes(header + wowKey + "\"Install_Path\"=str(2):\"D:\\\\Games\\\\Civ3\"\n")},
        {"escapes.reg", textBytes(header + key + "\"Other\"=dword:00000001\n\"Install_Path\"=\"C:\\\\Odd \\\"Name\\\"\\x00e9\"\n")},
        {"crlf.reg", textBytes(header + key + "\"install_path\"=\"C:\\\\Civ3\"\r\n\r\n[Software\\\\Other] 1\r\n")},
        {"other-key.reg", textBytes(header + "[Software\\\\Other\\\\Game] 1\n\"Install_Path\"=\"C:\\\\Other\"\n")},
        {"too-long.reg", textBytes(header + key + "\"Install_Path\"=\"C:\\\\" + std::string(300, 'p') + "\"\n")},
    };
}

#ifdef MARROW_FUZZ_HAVE_DCL
// Compressed streams of a save and a rules block, with each dictionary size.
std::vector<Seed> dclSeeds()
{
    const ByteVector save = buildSave(standardSave());
    const ByteVector rules = rulesBlock(RulesPlan{});
    return {
        {"save-4096.dcl", marrow::implodeDcl(save, marrow::DclDictionary::Size4096)},
        {"save-1024.dcl", marrow::implodeDcl(save, marrow::DclDictionary::Size1024)},
        {"rules-2048.dcl", marrow::implodeDcl(rules, marrow::DclDictionary::Size2048)},
    };
}
#endif

void writeSeeds(const fs::path& dir, const std::vector<Seed>& seeds)
{
    fs::create_directories(dir);
    for (const auto& seed : seeds)
        writeFile((dir / seed.name).string(), seed.bytes);
}

// Game files that exercise a target, when the folder of real data is present.
void addRealData(const fs::path& realdata, const fs::path& out)
{
    std::vector<std::pair<fs::path, const char*>> files;
    for (const auto& entry : fs::directory_iterator(realdata)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file())
            continue;
        const std::string name = path.filename().string();
        if (path.extension() == ".sav")
            files.emplace_back(path, "fuzz-save-roundtrip-real");
        else if (name.ends_with(".dcl.bic"))
            files.emplace_back(path, "fuzz-dcl-decompress-real");
        else if (path.extension() == ".bic" || path.extension() == ".biq")
            files.emplace_back(path, "fuzz-rules-parser-real");
    }
    for (const auto& [source, job] : files)
        writeSeeds(out / job, {{"real-" + source.filename().string(), readFile(source.string())}});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: marrow-fuzz-corpus OUT [REALDATA]\n");
        return 2;
    }
    try {
        const fs::path out = argv[1];
        writeSeeds(out / "fuzz-save-roundtrip", saveSeeds());
        writeSeeds(out / "fuzz-save-roundtrip-later", laterSeeds());
        writeSeeds(out / "fuzz-rules-parser", rulesSeeds());
        writeSeeds(out / "fuzz-system-reg", systemRegSeeds());
#ifdef MARROW_FUZZ_HAVE_DCL
        writeSeeds(out / "fuzz-dcl-decompress", dclSeeds());
#endif
        if (argc == 3)
            addRealData(argv[2], out);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "marrow-fuzz-corpus: %s\n", error.what());
        return 1;
    }
    return 0;
}
