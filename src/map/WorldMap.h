#pragma once
// The world of a later-generation save, read out of its walked image: every square's
// terrain, rivers, roads, owner and resource, and the cities and colonies on it. The
// squares lie on a diamond grid: square (x, y) exists where x + y is even, rows run top
// to bottom, and square k of the file is (2(k mod W/2) + (y mod 2), y = k div W/2).
// Reading copies what the map needs; nothing in the document is changed.

#include "rules/NameEncoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrow {
class CMarrowDoc;
}

namespace marrow::map {

// The terrain the game shows (TILE-12 +5, high nibble), in the file's numbering.
enum class Terrain : std::uint8_t {
    Desert, Plains, Grassland, Tundra, FloodPlain, Hills, Mountains, Forest, Jungle, Marsh,
    Volcano, Coast, Sea, Ocean,
    Unknown  // a number the format does not name
};
inline constexpr std::size_t kTerrainCount = static_cast<std::size_t>(Terrain::Unknown) + 1;

[[nodiscard]] std::string_view terrainName(Terrain terrain) noexcept;

// River bits of a square's four edges (TILE-36 +0); each is mirrored by the neighbour
// across the edge. The corner bits between them are not drawn.
namespace river {
inline constexpr std::uint8_t kNorthEast = 0x02;
inline constexpr std::uint8_t kSouthEast = 0x08;
inline constexpr std::uint8_t kSouthWest = 0x20;
inline constexpr std::uint8_t kNorthWest = 0x80;
} // namespace river

struct Square {
    Terrain terrain = Terrain::Unknown;
    std::uint8_t rivers = 0;
    std::uint8_t owner = 0;        // territory owner slot; 0: nobody's
    bool road = false;
    bool railroad = false;
    std::int32_t resource = -1;    // resource type; -1: none
    std::int32_t city = -1;        // index into cities(); -1: none
    std::int32_t colony = -1;      // index into colonies(); -1: none
};

struct City {
    std::int32_t id = -1;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t owner = 0;
    std::string name;  // stored bytes up to the first zero, in the names' code page
};

struct Colony {
    std::int32_t id = -1;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t owner = 0;
};

// A civilisation that owns something on the map.
struct Owner {
    std::int32_t slot = 0;
    std::string name;  // stored bytes; empty when the rules do not name it
};

// What the tooltip of one square says; names are stored bytes in nameEncoding().
struct SquareInfo {
    std::int32_t x = 0;
    std::int32_t y = 0;
    Terrain terrain = Terrain::Unknown;
    std::int32_t owner = 0;         // 0: nobody's
    std::string ownerName;
    std::int32_t resource = -1;     // -1: none
    std::string resourceName;       // empty when the rules do not name it
    bool hasCity = false;
    std::string cityName;
    bool hasColony = false;
    std::int32_t colonyOwner = 0;
    std::string colonyOwnerName;
};

class WorldMap {
public:
    [[nodiscard]] std::int32_t width() const noexcept { return width_; }
    [[nodiscard]] std::int32_t height() const noexcept { return height_; }
    // nullptr outside the map and where x + y is odd.
    [[nodiscard]] const Square* at(std::int32_t x, std::int32_t y) const noexcept;
    [[nodiscard]] const std::vector<City>& cities() const noexcept { return cities_; }
    [[nodiscard]] const std::vector<Colony>& colonies() const noexcept { return colonies_; }
    // Slots that own territory, a city or a colony, in slot order.
    [[nodiscard]] const std::vector<Owner>& owners() const noexcept { return owners_; }
    [[nodiscard]] NameEncoding nameEncoding() const noexcept { return encoding_; }
    [[nodiscard]] std::optional<SquareInfo> describe(std::int32_t x, std::int32_t y) const;

    friend struct MapReader;

private:
    [[nodiscard]] std::string ownerName(std::int32_t slot) const;
    [[nodiscard]] Square* squareAt(std::int32_t x, std::int32_t y) noexcept;

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<Square> squares_;
    std::vector<City> cities_;
    std::vector<Colony> colonies_;
    std::vector<Owner> owners_;
    std::vector<std::string> raceNamesBySlot_;  // per slot 0..31
    std::vector<std::string> resourceNames_;
    NameEncoding encoding_ = NameEncoding::Windows1252;
};

struct MapReading {
    std::optional<WorldMap> map;
    std::string why;  // why there is none, in words for the user
};

// The map of the document's save; none for an early-generation save, or where the walk
// did not reach the end of the map, or where the map's size does not match its squares.
[[nodiscard]] MapReading readWorldMap(const CMarrowDoc& doc);

} // namespace marrow::map
