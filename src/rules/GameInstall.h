#pragma once
// Finds the game's installation folder, standing in for the registry read of the
// game's "Install_Path" on platforms without that registry:
//   1. MARROW_GAME_DIR, the folder itself;
//   2. the Wine registry (system.reg) of WINEPREFIX or ~/.wine;
//   3. the Wine prefixes of Steam's compatibility layer, in every Steam library
//      (libraryfolders.vdf) of the native and of the Flatpak Steam;
//   4. (Windows builds only) the real registry.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrow {

// The registry key, relative to HKEY_LOCAL_MACHINE, and the value read from it.
inline constexpr std::string_view kGameRegistryKey = "Software\\Infogrames Interactive\\Civilization III";
inline constexpr std::string_view kInstallPathValue = "Install_Path";
// A value that does not fit in this buffer with its terminating zero counts as not found.
inline constexpr std::size_t kInstallPathBufferSize = 260;

// Reads "Install_Path" of the game's key, and of the same key under
// Software\Wow6432Node\, from the text of a Wine system.reg file: the direct key's value
// first. Unescapes \\ and \" , takes \0 as the end of the text and a surrogate pair as
// one character; str(n): and hex(n): values are read as text whatever their type. A key
// without the value, or with one too long for the registry buffer, gives nothing.
[[nodiscard]] std::vector<std::string> readInstallPathsFromSystemReg(std::string_view systemRegText);
// The first of them; nullopt when there is none.
[[nodiscard]] std::optional<std::string> readInstallPathFromSystemReg(std::string_view systemRegText);

// Maps a Windows path ("C:\Games\Civ3") into a Wine prefix through its dosdevices
// drive links, matching components case-insensitively where the exact case is absent.
// nullopt when the path has no drive letter, or the drive or a component is absent.
[[nodiscard]] std::optional<std::filesystem::path> mapWindowsPath(const std::filesystem::path& winePrefix,
                                                                  std::string_view windowsPath);

// The entry of dir whose name equals name, exactly or else ignoring ASCII case.
[[nodiscard]] std::optional<std::filesystem::path> findEntryIgnoringCase(const std::filesystem::path& dir,
                                                                         std::string_view name);

// The lookup in the order above; nullopt when none yields a folder. A Wine registry
// whose Install_Path names no existing folder is passed over for the next source.
[[nodiscard]] std::optional<std::filesystem::path> findGameInstallFolder();

// Where findGameInstallFolder looks, for the message when it finds nothing.
[[nodiscard]] std::string describeGameInstallLookup();

using InstallFolderFinder = std::function<std::optional<std::filesystem::path>()>;

} // namespace marrow
