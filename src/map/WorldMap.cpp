/*
 * Turns a walked later save into a WorldMap and answers questions about its squares. readWorldMap
 * returns a reason instead of a map when the document has no later save; otherwise MapReader::read
 * fills the squares, then the cities and colonies, which write their indices into those squares,
 * then the names, and last the owner list, which draws on all but the resource names. Square
 * lookups go through at(), so its index arithmetic and the size check in read() belong together.
 */
#include "WorldMap.h"

#include "document/CMarrowDoc.h"
#include "later/LaterSave.h"
#include "savefile/ByteOrder.h"
#include "savefile/FixedText.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace marrow::map {

namespace {

constexpr std::array<std::string_view, kTerrainCount> kTerrainNames = {
    "Desert", "Plains", "Grassland", "Tundra", "Flood Plain", "Hills", "Mountains", "Forest",
    "Jungle", "Marsh", "Volcano", "Coast", "Sea", "Ocean", "Unknown terrain"};

} // namespace

std::string_view terrainName(Terrain terrain) noexcept
{
    // A value past the end reads as the last name, the same clamp terrainColour uses, so name and
    // colour agree.
    return kTerrainNames[std::min(static_cast<std::size_t>(terrain), kTerrainCount - 1)];
}

// Builds a WorldMap from a walked later save.
struct MapReader {
    static MapReading read(const later::LaterSave& save, NameEncoding encoding, const std::string& stopped)
    {
        MapReading reading;
        const later::Layout& layout = save.layout();
        if (!layout.map) {
            reading.why = "Marrow's walk of this save stopped before the end of its map. " + stopped;
            return reading;
        }
        const later::MapPlaces& places = *layout.map;
        const std::uint64_t rowSquares = static_cast<std::uint64_t>(places.width / 2);
        // A row holds width / 2 squares, as x and y are both even or both odd. at() does not check
        // its index against squares_, so the count must match exactly: 100 by 100 needs 50 * 100 =
        // 5000.
        if (places.width <= 0 || places.height <= 0 || places.width % 2 != 0
            || rowSquares * static_cast<std::uint64_t>(places.height) != places.tiles.size()) {
            reading.why = "The map's size, " + std::to_string(places.width) + " by " + std::to_string(places.height)
                + " squares, does not fit its " + std::to_string(places.tiles.size()) + " squares in the file.";
            return reading;
        }
        WorldMap& map = reading.map.emplace();
        map.width_ = places.width;
        map.height_ = places.height;
        map.encoding_ = encoding;
        map.squares_.reserve(places.tiles.size());
        for (std::size_t k = 0; k < places.tiles.size(); ++k) {
            const later::MapSquare tile = save.square(k);
            Square& square = map.squares_.emplace_back();
            square.rivers = tile.rivers();
            square.owner = tile.owner();
            // Any negative number becomes -1, so no resource has a single value.
            square.resource = std::max(tile.resource(), -1);
            // A missing byte would read as 0, which is desert, so the square keeps its default
            // terrain instead. The high nibble counts: 0xB2 gives 11, coast, and 15 is clamped to
            // 14, unknown.
            if (tile.detail().holds(later::MapSquare::kTerrain, 1))
                square.terrain = static_cast<Terrain>(std::min<std::size_t>(tile.terrainByte() >> 4, kTerrainCount - 1));
            const std::uint32_t improvements = tile.improvements();
            square.road = (improvements & later::MapSquare::kRoad) != 0;
            square.railroad = (improvements & later::MapSquare::kRailroad) != 0;
        }

        for (std::size_t index = 0; index < save.cityCount(); ++index) {
            const later::CityRecord record = save.city(index);
            if (!record.record().holds(later::CityRecord::kOwner, 1))
                continue;
            City city;
            city.id = record.id();
            city.x = record.x();
            city.y = record.y();
            city.owner = static_cast<std::uint8_t>(record.owner());
            city.name = record.name();
            // The index is taken before the push and counts only the cities kept, so it can be
            // lower than the save's own. A city off the map stays in the list without a square; of
            // two on one square, the later wins.
            if (Square* square = map.squareAt(city.x, city.y))
                square->city = static_cast<std::int32_t>(map.cities_.size());
            map.cities_.push_back(std::move(city));
        }
        for (const std::size_t at : layout.colonies) {
            const later::ColonyRecord record(later::RecordBytes::section(save.image(), at));
            if (!record.whole())
                continue;
            Colony colony{record.id(), record.x(), record.y(), record.owner()};
            if (Square* square = map.squareAt(colony.x, colony.y))
                square->colony = static_cast<std::int32_t>(map.colonies_.size());
            map.colonies_.push_back(colony);
        }

        // Sized first, so each slot has an entry even when the save has no race names or the race
        // number lies outside them; such a slot keeps an empty name.
        map.raceNamesBySlot_.resize(later::kSlotCount);
        if (const auto* names = save.raceNames()) {
            for (std::size_t slot = 0; slot < later::kSlotCount; ++slot) {
                const std::int32_t race = save.raceIndex(static_cast<std::int32_t>(slot));
                if (race >= 0 && static_cast<std::size_t>(race) < names->size())
                    map.raceNamesBySlot_[slot] = (*names)[static_cast<std::size_t>(race)];
            }
        }
        if (const auto* goods = save.goodNames())
            map.resourceNames_ = *goods;

        // The set lists each owner once, in ascending order. Squares leave out 0, which means
        // unowned there, but a city or colony of slot 0 still adds it. ownerName needs the race
        // names filled in above.
        std::set<std::int32_t> slots;
        for (const Square& square : map.squares_) {
            if (square.owner != 0)
                slots.insert(square.owner);
        }
        for (const City& city : map.cities_)
            slots.insert(city.owner);
        for (const Colony& colony : map.colonies_)
            slots.insert(colony.owner);
        for (const std::int32_t slot : slots)
            map.owners_.push_back({slot, map.ownerName(slot)});
        return reading;
    }
};

const Square* WorldMap::at(std::int32_t x, std::int32_t y) const noexcept
{
    // Squares exist only where x + y is even, so x / 2 is the place in the row. On a map 100 wide,
    // (3, 1) is 1 * 50 + 1 = 51.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || (x + y) % 2 != 0)
        return nullptr;
    const auto index = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_ / 2) + static_cast<std::size_t>(x / 2);
    return &squares_[index];
}

Square* WorldMap::squareAt(std::int32_t x, std::int32_t y) noexcept
{
    // The cast is sound because this object is not const here, and both forms share one index
    // rule.
    return const_cast<Square*>(std::as_const(*this).at(x, y));
}

std::string WorldMap::ownerName(std::int32_t slot) const
{
    if (slot < 0 || static_cast<std::size_t>(slot) >= raceNamesBySlot_.size())
        return {};
    return raceNamesBySlot_[static_cast<std::size_t>(slot)];
}

std::optional<SquareInfo> WorldMap::describe(std::int32_t x, std::int32_t y) const
{
    const Square* square = at(x, y);
    if (square == nullptr)
        return std::nullopt;
    SquareInfo info;
    info.x = x;
    info.y = y;
    info.terrain = square->terrain;
    info.owner = square->owner;
    if (square->owner != 0)
        info.ownerName = ownerName(square->owner);
    info.resource = square->resource;
    if (square->resource >= 0 && static_cast<std::size_t>(square->resource) < resourceNames_.size())
        info.resourceName = resourceNames_[static_cast<std::size_t>(square->resource)];
    if (square->city >= 0) {
        const City& city = cities_[static_cast<std::size_t>(square->city)];
        info.hasCity = true;
        info.cityName = city.name;
        // A city on unowned land lends the square its owner; a colony does not, and its owner is
        // reported separately.
        if (info.owner == 0) {
            info.owner = city.owner;
            info.ownerName = ownerName(city.owner);
        }
    }
    if (square->colony >= 0) {
        const Colony& colony = colonies_[static_cast<std::size_t>(square->colony)];
        info.hasColony = true;
        info.colonyOwner = colony.owner;
        info.colonyOwnerName = ownerName(colony.owner);
    }
    return info;
}

MapReading readWorldMap(const CMarrowDoc& doc)
{
    const later::LaterSave* save = doc.Later();
    if (save == nullptr) {
        MapReading none;
        none.why = "This save is of the early generation: Marrow does not know where its terrain is kept, so it draws no map.";
        return none;
    }
    // The last argument is the text added to why when the walk stopped before the end of the map.
    return MapReader::read(*save, doc.RaceNameEncoding(), doc.ReadOnlyReason());
}

} // namespace marrow::map
