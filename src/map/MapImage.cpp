/*
 * Paints a map by working backwards from pixels. renderMap checks the scale and size, allocates a
 * zeroed picture and hands it to Painter, which finds the square under each pixel centre and
 * stacks terrain, territory, rivers, roads and marks, later layers covering earlier ones. Painter
 * changes no state between pixels, so a pixel depends only on its square and that square's
 * neighbours. squareAtPoint inverts the same geometry; the two must change together, or a point
 * would name a different square from the one drawn there.
 */
#include "MapImage.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace marrow::map {

namespace {

constexpr std::array<Rgba, kTerrainCount> kTerrainColours = {{
    {226, 206, 140, 255},  // desert
    {186, 176, 88, 255},   // plains
    {98, 166, 58, 255},    // grassland
    {214, 218, 212, 255},  // tundra
    {156, 188, 82, 255},   // flood plain
    {146, 116, 70, 255},   // hills
    {150, 144, 140, 255},  // mountains
    {38, 112, 44, 255},    // forest
    {24, 88, 58, 255},     // jungle
    {96, 124, 96, 255},    // marsh
    {112, 52, 44, 255},    // volcano
    {96, 168, 214, 255},   // coast
    {48, 110, 182, 255},   // sea
    {24, 58, 128, 255},    // ocean
    {255, 0, 255, 255},    // unknown: loud, so it is noticed
}};

// Sixteen colours far apart and unlike water, so that a tinted coast still reads as
// land; slots 16-31 take darker versions of slots 1-16.
constexpr std::array<Rgba, 16> kOwnerColours = {{
    {96, 96, 96, 255},    {222, 40, 40, 255},   {34, 30, 30, 255},   {250, 218, 40, 255},
    {150, 60, 202, 255},  {250, 140, 20, 255},  {250, 250, 250, 255},  {232, 80, 180, 255},
    {120, 222, 60, 255},  {140, 80, 40, 255},   {250, 160, 160, 255}, {20, 130, 120, 255},
    {180, 180, 250, 255}, {110, 20, 60, 255},   {200, 200, 110, 255}, {180, 0, 120, 255},
}};

constexpr Rgba kRoadColour{128, 84, 40, 255};
constexpr Rgba kRailroadColour{50, 50, 50, 255};
constexpr double kTerritoryTint = 0.35;
// Below this, roads would cover the land they cross.
constexpr std::int32_t kRoadsFromScale = 8;
constexpr double kSqrt2 = 1.41421356237309504880;

// alpha is the share of over, from 0 to 1; the result is opaque. Plains green 176 under slot 1's
// 40 at 0.35 gives 114.4 + 14 = 128.4, stored as 128.
Rgba blend(Rgba under, Rgba over, double alpha) noexcept
{
    const auto mix = [alpha](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(a * (1.0 - alpha) + b * alpha));
    };
    return {mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b), 255};
}

// Positions relative to a square, in its diagonal coordinates: a grows towards the
// south-east neighbour, b towards the north-east one; a square spans -1/2..1/2 in both.
struct Direction {
    // Half a step towards the neighbour, where the two squares' half roads meet. dx and dy are the
    // whole step in map coordinates: dx = 2(a + b), dy = 2(a - b), so {0.5, 0.5} goes with (2, 0).
    double a;
    double b;
    std::int32_t dx;
    std::int32_t dy;
};
// The four edge neighbours, then the four corner neighbours.
constexpr std::array<Direction, 8> kNeighbours = {{
    {0.0, 0.5, 1, -1}, {0.5, 0.0, 1, 1}, {0.0, -0.5, -1, 1}, {-0.5, 0.0, -1, -1},
    {-0.5, 0.5, 0, -2}, {0.5, 0.5, 2, 0}, {0.5, -0.5, 0, 2}, {-0.5, -0.5, -2, 0},
}};
constexpr std::array<std::uint8_t, 4> kEdgeRivers = {river::kNorthEast, river::kSouthEast, river::kSouthWest, river::kNorthWest};

class Painter {
public:
    // Sizes are in pixels and grow with the scale, most with a floor that keeps them visible. A
    // border_ or outline_ of 0 switches that feature off, because its comparison in pixel() then
    // never succeeds.
    Painter(const WorldMap& map, std::int32_t scale)
        : map_(map)
        , n_(scale)
        , unit_(kSqrt2 * scale)
        , border_(scale >= 3 ? std::max(1.0, scale / 6.0) : 0.0)
        , river_(std::max(0.5, scale / 7.0))
        , road_(scale / 14.0)
        , roads_(scale >= kRoadsFromScale)
        , outline_(scale >= 4 ? std::max(1.0, scale / 8.0) : 0.0)
        , city_(std::max(0.5, scale * 0.35))
        , colony_(std::max(0.75, scale * 0.3))
    {
        // An outlined mark keeps some fill inside its outline.
        if (outline_ > 0) {
            // At scale 4 the outline is 1 pixel and the city's half side would be 1.4, nearly all
            // outline; this raises it to 3.
            city_ = std::max(city_, 1.0 + 2 * outline_);
            colony_ = std::max(colony_, 1.0 + 2 * outline_);
        }
    }

    void paint(MapPicture& picture) const
    {
        std::uint8_t* out = picture.rgba.data();
        for (std::int32_t py = 0; py < picture.height; ++py) {
            for (std::int32_t px = 0; px < picture.width; ++px, out += 4) {
                // Samples the pixel's centre. An empty result leaves the zeroed bytes alone, so
                // the pixel stays transparent, while out still moves on.
                if (const auto colour = pixel(px + 0.5, py + 0.5)) {
                    out[0] = colour->r;
                    out[1] = colour->g;
                    out[2] = colour->b;
                    out[3] = colour->a;
                }
            }
        }
    }

private:
    [[nodiscard]] const Square* neighbour(std::int32_t x, std::int32_t y, const Direction& d) const noexcept
    {
        // The world is a cylinder: east and west meet.
        const std::int32_t w = map_.width();
        // % keeps the sign of a negative number, so w is added before the second %: x = 0, dx =
        // -1, w = 100 gives 99. Only x wraps; past the top or bottom row the result is null.
        return map_.at(((x + d.dx) % w + w) % w, y + d.dy);
    }

    [[nodiscard]] std::optional<Rgba> pixel(double px, double py) const noexcept
    {
        // In these diagonal coordinates the diamonds are unit cells centred on whole numbers, so
        // rounding finds the square. At scale 4 the point (4.5, 4.5) gives a = 1.125 and b = 0,
        // hence ca = 1, cb = 0 and square (0, 0).
        const double a = (px + py) / (2.0 * n_);
        const double b = (px - py) / (2.0 * n_);
        const double ca = std::floor(a + 0.5);
        const double cb = std::floor(b + 0.5);
        const auto x = static_cast<std::int32_t>(ca + cb) - 1;
        const auto y = static_cast<std::int32_t>(ca - cb) - 1;
        const Square* square = map_.at(x, y);
        if (square == nullptr)
            return std::nullopt;
        const double da = a - ca;
        const double db = b - cb;
        // Pixel distance to each edge: north-east, south-east, south-west, north-west.
        const std::array<double, 4> edge = {(0.5 - db) * unit_, (0.5 - da) * unit_, (0.5 + db) * unit_, (0.5 + da) * unit_};

        Rgba colour = terrainColour(square->terrain);
        if (square->owner != 0) {
            const Rgba own = ownerColour(square->owner);
            colour = blend(colour, own, kTerritoryTint);
            // Each side of a frontier paints its own strip in its own colour. A missing neighbour
            // counts as another owner, which closes territory off at the top and bottom of the
            // map.
            for (std::size_t e = 0; e < 4; ++e) {
                if (edge[e] >= border_)
                    continue;
                const Square* other = neighbour(x, y, kNeighbours[e]);
                if (other == nullptr || other->owner != square->owner)
                    colour = own;
            }
        }
        for (std::size_t e = 0; e < 4; ++e) {
            // Only this square's bits are read, so a river covers both sides of an edge only when
            // both squares carry it.
            if ((square->rivers & kEdgeRivers[e]) != 0 && edge[e] < river_)
                colour = kRiverColour;
        }
        if (roads_ && (square->road || square->railroad)) {
            for (const Direction& d : kNeighbours) {
                if (distanceToSpoke(da, db, d) >= road_)
                    continue;
                const Square* other = neighbour(x, y, d);
                if (other == nullptr || !(other->road || other->railroad))
                    continue;
                // A railroad needs both ends; a mixed pair is joined by a road. Where spokes
                // overlap near the centre, the last match in kNeighbours sets the colour.
                colour = square->railroad && other->railroad ? kRailroadColour : kRoadColour;
            }
        }
        const double dx = px - n_ * (x + 1.0);
        const double dy = py - n_ * (y + 1.0);
        // A city hides a colony on the same square. Either mark is cut off at the diamond's edge,
        // since a pixel looks only at the square under it.
        if (square->city >= 0) {
            const double reach = std::max(std::abs(dx), std::abs(dy));
            if (reach <= city_)
                colour = reach > city_ - outline_ ? kMarkOutline : kCityColour;
        } else if (square->colony >= 0) {
            const double reach = std::sqrt(dx * dx + dy * dy);
            if (reach <= colony_)
                colour = reach > colony_ - outline_ ? kMarkOutline : kColonyColour;
        }
        return colour;
    }

    // Pixel distance from a point to the half road from the square's centre towards d.
    [[nodiscard]] double distanceToSpoke(double da, double db, const Direction& d) const noexcept
    {
        // Projects the point on the spoke and clamps to its ends; the divisor is 0.25 or 0.5,
        // never 0. For (0.25, 0.1) and {0.5, 0}, t is 0.5 and the distance 0.1 * unit_.
        const double t = std::clamp((da * d.a + db * d.b) / (d.a * d.a + d.b * d.b), 0.0, 1.0);
        return std::hypot(da - t * d.a, db - t * d.b) * unit_;
    }

    const WorldMap& map_;
    double n_;
    double unit_;  // pixels per unit of a or b
    double border_;
    double river_;
    double road_;
    bool roads_;
    double outline_;
    double city_;
    double colony_;
};

} // namespace

Rgba terrainColour(Terrain terrain) noexcept
{
    return kTerrainColours[std::min(static_cast<std::size_t>(terrain), kTerrainCount - 1)];
}

Rgba ownerColour(std::int32_t slot) noexcept
{
    const auto index = static_cast<std::size_t>(std::clamp(slot, 0, 31));
    if (index < kOwnerColours.size())
        return kOwnerColours[index];
    // Slot 16 darkens entry 1 to {133, 24, 24}, slot 30 darkens entry 15, and slot 31 comes round
    // to entry 0.
    const Rgba base = kOwnerColours[(index - kOwnerColours.size() + 1) % kOwnerColours.size()];
    return blend(base, {0, 0, 0, 255}, 0.4);
}

Rgba MapPicture::pixel(std::int32_t x, std::int32_t y) const noexcept
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {0, 0, 0, 0};
    const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

PictureSize pictureSize(const WorldMap& map, std::int32_t scale) noexcept
{
    const auto n = static_cast<std::uint64_t>(std::max(scale, 0));
    return {n * (static_cast<std::uint64_t>(map.width()) + 1), n * (static_cast<std::uint64_t>(map.height()) + 1)};
}

std::optional<MapPicture> renderMap(const WorldMap& map, std::int32_t scale)
{
    if (scale < 1 || scale > kMaximumScale)
        return std::nullopt;
    const PictureSize size = pictureSize(map, scale);
    // Dividing avoids overflow in the product. Passing the test also keeps both sides within 2^25,
    // so the casts to int32 below lose nothing.
    if (size.width == 0 || size.height > kMaximumPixels / size.width)
        return std::nullopt;
    MapPicture picture;
    picture.width = static_cast<std::int32_t>(size.width);
    picture.height = static_cast<std::int32_t>(size.height);
    picture.rgba.assign(static_cast<std::size_t>(size.width * size.height * 4), 0);
    Painter(map, scale).paint(picture);
    return picture;
}

std::optional<SquarePosition> squareAtPoint(const WorldMap& map, double u, double v) noexcept
{
    const double ca = std::floor((u + v) / 2.0 + 0.5);
    const double cb = std::floor((u - v) / 2.0 + 0.5);
    // Casting NaN or a double outside the int32 range is undefined. With both parts at most 1e9 in
    // size, their sum still fits.
    if (!std::isfinite(ca) || !std::isfinite(cb) || std::abs(ca) > 1e9 || std::abs(cb) > 1e9)
        return std::nullopt;
    const auto x = static_cast<std::int32_t>(ca + cb) - 1;
    const auto y = static_cast<std::int32_t>(ca - cb) - 1;
    if (map.at(x, y) == nullptr)
        return std::nullopt;
    return SquarePosition{x, y};
}

} // namespace marrow::map
