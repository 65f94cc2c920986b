// Finding the game's folder without a Windows registry: the text of Wine's system.reg,
// the mapping of a Windows path into a Wine prefix, and the order of the sources.

#include "rules/GameInstall.h"

#include "RulesTestSupport.h"
#include "support/SaveBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

namespace marrow {
namespace {

namespace fs = std::filesystem;

// Each backslash pair in the source is one backslash in the text. The header ends with a blank
// line before the first key, so the reader has to pass lines that belong to no key.
constexpr const char* kRegHeader = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n";
// In the text the key's separators are doubled, as system.reg escapes them. The number after the
// bracket and the #time line are not values; the closing newline lets a value line follow
// directly.
constexpr const char* kGameKey = "[Software\\\\Infogrames Interactive\\\\Civilization III] 1700000000\n#time=1d9\n";
constexpr const char* kWowKey =
    "[Software\\\\Wow6432Node\\\\Infogrames Interactive\\\\Civilization III] 1700000000\n#time=1d9\n";

std::string reg(const std::string& body)
{
    return kRegHeader + body;
}

// The value goes in as it is, so the caller must already have escaped backslashes and quotes:
// "C:\\\\Wow" in the source is C:\\Wow in the text and C:\Wow once read.
std::string installPathLine(const std::string& escapedValue)
{
    return "\"Install_Path\"=\"" + escapedValue + "\"\n";
}

// --- system.reg text ----------------------------------------------------------------------

// count times ",byte" for a hex value's list.
std::string hexBytes(const std::string& bytes, int count)
{
    // The list starts with a comma so that it can continue "hex:43,3a,5c". One entry may hold
    // several bytes: "c3,a9" 130 times adds 260 bytes to those three.
    std::string list;
    for (int i = 0; i < count; ++i)
        list += "," + bytes;
    return list;
}

struct RegCase {
    const char* name;
    std::string text;
    // nullopt means that no path may be reported, which is not the same as an empty path.
    std::optional<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
// whole text.
void PrintTo(const RegCase& c, std::ostream* os) { *os << c.name; }

std::vector<RegCase> regCases()
{
    const std::string path259 = "C:\\" + std::string(256, 'p');  // 259 characters
    const std::string path260 = "C:\\" + std::string(257, 'p');
    // The escaped forms are one character longer than the paths, 260 and 261. The limit applies to
    // the decoded value, so a reader that measured the raw text would refuse the longest valid
    // path.
    const std::string escaped259 = "C:\\\\" + std::string(256, 'p');
    const std::string escaped260 = "C:\\\\" + std::string(257, 'p');
    // Some expected values need working out. The escapes d83c and dfae are a surrogate pair for
    // U+1F3AE, which is f0 9f 8e ae in UTF-8. The 130 pairs c3,a9 after three bytes make 263 bytes
    // but only 133 characters, so counting characters would wrongly accept them. A value that is
    // too long gives nullopt, not a shortened path. In DirectKeyBeforeWow64Key the Wow6432Node key
    // comes first in the text, so the winner cannot depend on file order.
    return {
        {"EscapedBackslashes",
         reg(std::string(kGameKey) + "\"Other\"=dword:00000001\n"
             + installPathLine("C:\\\\Program Files\\\\Infogrames Interactive\\\\Civilization III\\\\") + "\n"),
         "C:\\Program Files\\Infogrames Interactive\\Civilization III\\"},
        {"ExpandString", reg(std::string(kGameKey) + "\"Install_Path\"=str(2):\"D:\\\\Games\\\\Civ3\"\n"),
         "D:\\Games\\Civ3"},
        {"EscapedQuote", reg(std::string(kGameKey) + installPathLine("C:\\\\Odd \\\"Name\\\"")), "C:\\Odd \"Name\""},
        {"HexEscapeBecomesUtf8", reg(std::string(kGameKey) + installPathLine("C:\\\\Jeux\\\\Civilisation\\x00e9")),
         "C:\\Jeux\\Civilisation\xc3\xa9"},
        {"CrLfLines", reg("[Software\\\\Infogrames Interactive\\\\Civilization III] 1\r\n\"Install_Path\"=\"C:\\\\Civ3\"\r\n"),
         "C:\\Civ3"},
        {"KeyAndValueIgnoreCase",
         reg("[software\\\\INFOGRAMES INTERACTIVE\\\\civilization iii] 1\n\"INSTALL_PATH\"=\"C:\\\\Civ3\"\n"), "C:\\Civ3"},
        {"Wow64Key", reg(std::string(kWowKey) + installPathLine("C:\\\\Wow\\\\Civ3")), "C:\\Wow\\Civ3"},
        {"DirectKeyBeforeWow64Key",
         reg(std::string(kWowKey) + installPathLine("C:\\\\Wow") + "\n" + kGameKey + installPathLine("C:\\\\Direct")),
         "C:\\Direct"},
        {"ValueOfMaximumLength", reg(std::string(kGameKey) + installPathLine(escaped259)), path259},
        {"ValueTooLong", reg(std::string(kGameKey) + installPathLine(escaped260)), std::nullopt},
        {"MissingKey", reg("[Software\\\\Other\\\\Game] 1\n" + installPathLine("C:\\\\Other")), std::nullopt},
        {"MissingValue", reg(std::string(kGameKey) + "\"InstallPath\"=\"C:\\\\Civ3\"\n"), std::nullopt},
        {"ValueOfSubkey",
         reg("[Software\\\\Infogrames Interactive\\\\Civilization III\\\\Conquests] 1\n"
             + installPathLine("C:\\\\Conquests")),
         std::nullopt},
        {"ValueOfLaterKey",
         reg(std::string(kGameKey) + "\"Version\"=\"1.22\"\n\n[Software\\\\Other] 1\n" + installPathLine("C:\\\\Other")),
         std::nullopt},
        // The value's type is ignored: binary bytes are text up to their NUL, the string
        // types' UTF-16 is decoded, over continued lines too.
        {"BinaryValueIsText", reg(std::string(kGameKey) + "\"Install_Path\"=hex:43,3a,5c,00,41\n"), "C:\\"},
        // An 8-bit value is counted in bytes, the registry buffer's unit, not as UTF-8
        // characters: bytes 0x80-0xBF count too, and so does each byte of a pair that
        // would read as one UTF-8 character.
        {"BinaryValueOfMaximumLength", reg(std::string(kGameKey) + "\"Install_Path\"=hex:43,3a,5c" + hexBytes("70", 256) + "\n"),
         path259},
        {"BinaryValueOfContinuationBytesTooLong", reg(std::string(kGameKey) + "\"Install_Path\"=hex:43,3a,5c" + hexBytes("aa", 600) + "\n"),
         std::nullopt},
        {"BinaryValueOfUtf8PairsTooLong", reg(std::string(kGameKey) + "\"Install_Path\"=hex:43,3a,5c" + hexBytes("c3,a9", 130) + "\n"),
         std::nullopt},
        {"ExpandStringInHex",
         reg(std::string(kGameKey) + "\"Install_Path\"=hex(2):43,00,3a,00,5c,00,\\\n  43,00,69,00,76,00,33,00,00,00\n"),
         "C:\\Civ3"},
        {"MultiStringTakesTheFirst", reg(std::string(kGameKey) + "\"Install_Path\"=str(7):\"C:\\\\Civ3\\0D:\\\\Other\\0\"\n"),
         "C:\\Civ3"},
        {"EscapedNulEndsTheValue", reg(std::string(kGameKey) + installPathLine("C:\\\\Civ3\\0junk")), "C:\\Civ3"},
        {"SurrogatePairIsOneCharacter", reg(std::string(kGameKey) + installPathLine("C:\\\\Games\\xd83c\\xdfae")),
         "C:\\Games\xf0\x9f\x8e\xae"},
        {"UnterminatedString", reg(std::string(kGameKey) + "\"Install_Path\"=\"C:\\\\Civ3\n"), std::nullopt},
        {"UnterminatedKey", reg("[Software\\\\Infogrames Interactive\\\\Civilization III\n" + installPathLine("C:\\\\X")),
         std::nullopt},
        {"Empty", "", std::nullopt},
    };
}

class SystemRegTest : public ::testing::TestWithParam<RegCase> {};

TEST_P(SystemRegTest, InstallPath)
{
    const RegCase& c = GetParam();
    EXPECT_EQ(readInstallPathFromSystemReg(c.text), c.expected);
}

// The case names become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(GameInstallTest, SystemRegTest, ::testing::ValuesIn(regCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Arbitrary text, built from the pieces of a system.reg so that it reaches deep into the
// reader, never crashes it (run under the sanitizers).
TEST(GameInstallTest, SystemRegArbitraryTextIsSafe)
{
    // Whole keys stand beside broken fragments such as a lone quote or "\x" without digits. The
    // 300 letters push a value past the length limit, and the last piece is a real NUL, built by
    // count because a plain "\0" literal would convert to an empty string.
    const std::vector<std::string> pieces = {
        "[", "]", "\"", "\\", "\\\\", "\\x", "\\\"", "=", "str(2):", "\n", "\r\n", "Install_Path", "Software",
        "Infogrames Interactive", "Civilization III", "Wow6432Node", "00e9", "C:", " ", "@", "#time=1",
        std::string(kGameKey), std::string(kWowKey), std::string(300, 'p'), std::string(1, '\0')};
    // The fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 random(20240601);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Between 0 and 39 pieces, so the empty text can occur too.
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        const auto value = readInstallPathFromSystemReg(text);
        // Finding a value is allowed, as the pieces can form a valid key and path. The bound is
        // loose because a character takes up to four bytes in UTF-8.
        if (value) {
            EXPECT_LT(value->size(), 4 * kInstallPathBufferSize);
        }
    }
}

// One enormous line must be read once, not again for every character.
TEST(GameInstallTest, SystemRegHugeLineIsBounded)
{
    // 16 << 20 is 16,777,216 backslashes, or 8,388,608 escaped pairs, with neither a closing quote
    // nor a line end. The value is therefore unterminated and must give nullopt. Scanning the rest
    // of the line again at each character would take around 10^14 steps.
    const std::string text = reg(std::string(kGameKey) + "\"Install_Path\"=\"" + std::string(16 << 20, '\\'));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readInstallPathFromSystemReg(text), std::nullopt);
    // The limit is wide enough for a slow build, yet far below what a quadratic scan would need.
    // The steady clock keeps changes of the system time out of the measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// --- Wine prefixes on disk --------------------------------------------------------------------

// A Wine prefix with drive c: linked as Wine links it and a game folder in it.
struct WinePrefix {
    // The folder that WINEPREFIX would name; system.reg, dosdevices and drive_c lie directly in
    // it.
    fs::path root;
    // This folder is created whatever install path the registry holds, so a test can point the
    // registry elsewhere and still have a real folder to compare with.
    fs::path gameFolder;

    // Takes the path with single backslashes and builds the prefix on disk at once. The folders
    // outlive the object; the test's TempDir removes them.
    WinePrefix(const fs::path& where, const std::string& windowsInstallPath)
        : root(where)
    {
        fs::create_directories(root / "dosdevices");
        fs::create_directories(root / "drive_c" / "Program Files" / "Infogrames" / "Civ3");
        // A relative link target is resolved from the folder holding the link, so from dosdevices
        // this leads to drive_c under the same root.
        fs::create_directory_symlink("../drive_c", root / "dosdevices" / "c:");
        // canonical() fails on a missing path, so the folder must have been created first.
        gameFolder = fs::canonical(root / "drive_c" / "Program Files" / "Infogrames" / "Civ3");
        std::string escaped;
        // Doubles each backslash as system.reg does: C:\Civ3 becomes C:\\Civ3. Quotes are not
        // escaped, so the path must not contain one.
        for (const char ch : windowsInstallPath) {
            if (ch == '\\')
                escaped += '\\';
            escaped += ch;
        }
        const std::string text = reg(std::string(kGameKey) + installPathLine(escaped));
        test::writeFile((root / "system.reg").string(), test::ByteVector(text.begin(), text.end()));
    }
};

struct MapCase {
    const char* name;
    std::string windowsPath;
    // True means that the path must lead to the prefix's gameFolder, false that the mapping must
    // give nullopt.
    bool found;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class MapWindowsPathTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapWindowsPathTest, ThroughDriveLink)
{
    const MapCase& c = GetParam();
    test::TempDir dir;
    // The registry names a folder that does not exist, so a match can come only from the path
    // handed to mapWindowsPath.
    const WinePrefix prefix(dir.path() / "prefix", "C:\\unused");
    const auto mapped = mapWindowsPath(prefix.root, c.windowsPath);
    if (!c.found) {
        EXPECT_EQ(mapped, std::nullopt);
        return;
    }
    ASSERT_TRUE(mapped.has_value());
    // Compares the folders themselves, not their spelling: the mapped path may run through the c:
    // link, while gameFolder is canonical.
    EXPECT_TRUE(fs::equivalent(*mapped, prefix.gameFolder)) << mapped->string();
}

// The prefix links c: alone, so D: has nowhere to lead, and a network path has no drive letter to
// look up. Case, doubled separators, forward slashes and a trailing backslash must make no
// difference.
INSTANTIATE_TEST_SUITE_P(
    GameInstallTest, MapWindowsPathTest,
    ::testing::Values(MapCase{"ExactCase", "C:\\Program Files\\Infogrames\\Civ3", true},
                      MapCase{"OtherCase", "c:\\PROGRAM FILES\\infogrames\\CIV3\\", true},
                      MapCase{"DoubledAndForwardSeparators", "C:\\\\Program Files/Infogrames\\\\Civ3", true},
                      MapCase{"MissingComponent", "C:\\Program Files\\Infogrames\\Civ4", false},
                      MapCase{"MissingDrive", "D:\\Program Files\\Infogrames\\Civ3", false},
                      MapCase{"NoDrive", "\\\\server\\share\\Civ3", false}, MapCase{"Empty", "", false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The order matters: with just the upper-case file present the lookup must ignore case, and once
// both exist the exact name must win. This needs a file system that tells case apart; otherwise
// the second write would land in the first file.
TEST(GameInstallTest, FindEntryPrefersExactCase)
{
    test::TempDir dir;
    test::writeFile((dir.path() / "CIV3MOD.BIC").string(), {1});
    EXPECT_EQ(findEntryIgnoringCase(dir.path(), "civ3mod.bic"), dir.path() / "CIV3MOD.BIC");
    test::writeFile((dir.path() / "civ3mod.bic").string(), {2});
    EXPECT_EQ(findEntryIgnoringCase(dir.path(), "civ3mod.bic"), dir.path() / "civ3mod.bic");
    EXPECT_EQ(findEntryIgnoringCase(dir.path(), "civ3mod.biq"), std::nullopt);
    // A folder that does not exist is an ordinary miss, not an exception.
    EXPECT_EQ(findEntryIgnoringCase(dir.path() / "absent", "civ3mod.bic"), std::nullopt);
}

// --- The order of the sources -------------------------------------------------------------------

enum class Expect { GameDir, WinePrefixVar, HomeWine, Steam, Nothing };

// Each flag sets up one source on disk or in the environment. Several may be on at once, and
// expected names the one that must win.
struct OrderCase {
    const char* name;
    bool gameDirVar;          // MARROW_GAME_DIR names an existing folder
    // Names a path that is never created, and replaces the existing folder if both flags are set.
    bool gameDirVarNotAFolder;
    bool winePrefixVar;       // WINEPREFIX names a prefix with the game
    bool winePrefixVarEmpty;  // WINEPREFIX names a prefix without the game
    bool homeWine;            // ~/.wine has the game
    bool steam;               // a Steam prefix has the game
    Expect expected;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class FindGameInstallFolderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FindGameInstallFolderTest, SourcesInOrder)
{
    const OrderCase& c = GetParam();
    test::TempDir dir;
    // HOME will point here, which keeps a real ~/.wine or Steam folder of the person running the
    // tests out of the search.
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    const fs::path gameDir = dir.path() / "GameDir";
    fs::create_directories(gameDir);

    std::optional<std::string> gameDirVar;
    if (c.gameDirVar)
        gameDirVar = gameDir.string();
    if (c.gameDirVarNotAFolder)
        gameDirVar = (dir.path() / "absent").string();

    // Constructing a WinePrefix writes to disk, so these stay empty until a case asks for that
    // source. They live at this level because the checks at the end read their gameFolder.
    std::optional<WinePrefix> prefixVar, homeWine, steam;
    std::optional<std::string> winePrefixVar;
    if (c.winePrefixVar) {
        prefixVar.emplace(dir.path() / "prefix", "C:\\Program Files\\Infogrames\\Civ3");
        winePrefixVar = prefixVar->root.string();
    }
    // This folder has no system.reg at all.
    if (c.winePrefixVarEmpty) {
        fs::create_directories(dir.path() / "emptyprefix");
        winePrefixVar = (dir.path() / "emptyprefix").string();
    }
    // The registry path differs in case from the folder on disk, so this source is found only if
    // components are matched ignoring case.
    if (c.homeWine)
        homeWine.emplace(home / ".wine", "C:\\PROGRAM FILES\\Infogrames\\Civ3");
    if (c.steam) {
        // A second compatdata entry whose pfx is empty; the search must get past it to the prefix
        // that has the game.
        fs::create_directories(home / ".local" / "share" / "Steam" / "steamapps" / "compatdata" / "1" / "pfx");
        steam.emplace(home / ".local/share/Steam/steamapps/compatdata/3910/pfx", "C:\\Program Files\\Infogrames\\Civ3");
    }

    // The overrides need names: an unnamed one would be destroyed, and the variable restored, at
    // the end of its own statement. A nullopt value removes the variable, so settings from outside
    // cannot leak in.
    const test::EnvOverride gameDirEnv("MARROW_GAME_DIR", gameDirVar);
    const test::EnvOverride prefixEnv("WINEPREFIX", winePrefixVar);
    const test::EnvOverride homeEnv("HOME", home.string());

    const auto found = findGameInstallFolder();
    // A row may expect a prefix source only if its flag is set, since these branches read the
    // matching optional without a check.
    switch (c.expected) {
    case Expect::Nothing:
        EXPECT_EQ(found, std::nullopt);
        return;
    case Expect::GameDir:
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(fs::equivalent(*found, gameDir));
        return;
    case Expect::WinePrefixVar:
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(fs::equivalent(*found, prefixVar->gameFolder));
        return;
    case Expect::HomeWine:
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(fs::equivalent(*found, homeWine->gameFolder));
        return;
    case Expect::Steam:
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(fs::equivalent(*found, steam->gameFolder));
        return;
    }
}

// Each row leaves lower sources switched on where it shows precedence. WinePrefixReplacesHomeWine
// expects nothing although ~/.wine has the game: a set WINEPREFIX takes the place of the home
// prefix even when it leads nowhere.
INSTANTIATE_TEST_SUITE_P(
    GameInstallTest, FindGameInstallFolderTest,
    ::testing::Values(
        //          name                     dir    !dir   prefix emptyPfx home   steam  expected
        OrderCase{"GameDirFirst", true, false, true, false, true, true, Expect::GameDir},
        OrderCase{"GameDirNotAFolderIsSkipped", false, true, true, false, true, true, Expect::WinePrefixVar},
        OrderCase{"WinePrefixBeforeHomeWine", false, false, true, false, true, true, Expect::WinePrefixVar},
        OrderCase{"WinePrefixReplacesHomeWine", false, false, false, true, true, false, Expect::Nothing},
        OrderCase{"HomeWine", false, false, false, false, true, true, Expect::HomeWine},
        OrderCase{"SteamLast", false, false, false, false, false, true, Expect::Steam},
        OrderCase{"NothingFound", false, false, false, false, false, false, Expect::Nothing}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- Places beyond the first key and the default Steam library -----------------------------

struct PlaceCase {
    const char* name;
    // Builds the place under home and returns the prefix's game folder; may set WINEPREFIX.
    std::function<fs::path(const fs::path& home, std::optional<std::string>& winePrefixVar)> setUp;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

std::vector<PlaceCase> placeCases()
{
    return {
        {"StaleDirectKeyFallsBackToWow64View",
         [](const fs::path& home, std::optional<std::string>& winePrefixVar) {
             // The object goes away when the lambda returns, but its folders stay on disk for the
             // search.
             const WinePrefix prefix(home / "prefix", "C:\\unused");
             // Replaces the system.reg the constructor wrote. The direct key names a folder that
             // does not exist and the Wow6432Node key the real one, so the search must try the
             // second after the first path fails to map.
             const std::string text = reg(std::string(kGameKey) + installPathLine("C:\\\\Removed\\\\Civ3") + "\n"
                                          + kWowKey + installPathLine("C:\\\\Program Files\\\\Infogrames\\\\Civ3"));
             test::writeFile((prefix.root / "system.reg").string(), test::ByteVector(text.begin(), text.end()));
             // home/prefix is not a default place, so without this variable it would not be
             // searched.
             winePrefixVar = prefix.root.string();
             return prefix.gameFolder;
         }},
        {"SecondSteamLibrary",
         [](const fs::path& home, std::optional<std::string>&) {
             const fs::path steam = home / ".local" / "share" / "Steam";
             // The quotes in the folder's name appear as \" in the library list, so the path
             // matches the disk only after unescaping.
             const fs::path library = home / "games" / "Steam \"Library\"";
             fs::create_directories(steam / "steamapps");
             // Library 0 is the default Steam folder, which has no compatdata here; library 1
             // holds the game's prefix. The search must therefore read on past the first path.
             const std::string vdf = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string()
                 + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + (home / "games").string()
                 + "/Steam \\\"Library\\\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"3910\"\t\t\"1\"\n\t\t}\n\t}\n}\n";
             test::writeFile((steam / "steamapps" / "libraryfolders.vdf").string(), test::ByteVector(vdf.begin(), vdf.end()));
             const WinePrefix prefix(library / "steamapps" / "compatdata" / "3910" / "pfx",
                                     "C:\\Program Files\\Infogrames\\Civ3");
             return prefix.gameFolder;
         }},
        {"FlatpakSteam",
         [](const fs::path& home, std::optional<std::string>&) {
             // No libraryfolders.vdf is written here, so the Steam folder must itself count as a
             // library.
             const WinePrefix prefix(home / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/3910/pfx",
                                     "C:\\Program Files\\Infogrames\\Civ3");
             return prefix.gameFolder;
         }},
    };
}

class GamePlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(GamePlaceTest, IsFound)
{
    test::TempDir dir;
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    std::optional<std::string> winePrefixVar;
    // Must run before the overrides below, because it fills in the value for WINEPREFIX.
    const fs::path expected = GetParam().setUp(home, winePrefixVar);

    // An existing folder in this variable would win over the place under test.
    const test::EnvOverride gameDirEnv("MARROW_GAME_DIR", std::nullopt);
    const test::EnvOverride prefixEnv("WINEPREFIX", winePrefixVar);
    const test::EnvOverride homeEnv("HOME", home.string());
    const auto found = findGameInstallFolder();
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(fs::equivalent(*found, expected));
}

INSTANTIATE_TEST_SUITE_P(GameInstallTest, GamePlaceTest, ::testing::ValuesIn(placeCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The description must name the places searched even though none of them exists, and tell the user
// which variable to set.
TEST(GameInstallTest, NothingFoundSaysWhereMarrowLookedAndHowToNameTheFolder)
{
    test::TempDir dir;
    const test::EnvOverride gameDirEnv("MARROW_GAME_DIR", std::nullopt);
    // With WINEPREFIX removed, the Wine prefix to report is the default one under HOME.
    const test::EnvOverride prefixEnv("WINEPREFIX", std::nullopt);
    const test::EnvOverride homeEnv("HOME", dir.path().string());
    const std::string text = describeGameInstallLookup();
    EXPECT_NE(text.find((dir.path() / ".wine" / "system.reg").string()), std::string::npos) << text;
    EXPECT_NE(text.find((dir.path() / ".var/app/com.valvesoftware.Steam/.local/share/Steam").string()), std::string::npos)
        << text;
    EXPECT_NE(text.find("Set MARROW_GAME_DIR"), std::string::npos) << text;
}

} // namespace
} // namespace marrow
