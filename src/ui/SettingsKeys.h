#pragma once
// Every key the application keeps in its settings store, in one place.

#include <QLatin1StringView>

namespace settings {

inline constexpr QLatin1StringView kOrganization{"Tallowmere"};
inline constexpr QLatin1StringView kApplication{"Marrow"};

// The recent-file list: values "File1" ... "File8", most recent first.
inline constexpr QLatin1StringView kRecentFileGroup{"Recent File List"};
inline constexpr QLatin1StringView kRecentFileKeyPrefix{"File"};
inline constexpr int kRecentFileCount = 8;

// The game's folder the user chose, where race names are read when a save has none;
// MARROW_GAME_DIR, when set, still comes first.
inline constexpr QLatin1StringView kGameFolderKey{"Game Folder"};

} // namespace settings
