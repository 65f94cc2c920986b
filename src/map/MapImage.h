#pragma once
// The picture of a WorldMap: each square a diamond, N pixels per half square, so the
// picture is N(W + 1) by N(H + 1) pixels and square (x, y) is centred on pixel corner
// (N(x + 1), N(y + 1)). Terrain colours the diamond; territory tints it in its owner's
// colour with a solid line where the owner changes; rivers run along the edges; roads
// and railroads join the centres from eight pixels per half square on; cities and
// colonies are marks on their squares. Pixels outside every square are transparent.
// The wrap of the world (a cylinder) is not drawn.

#include "WorldMap.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace marrow::map {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

[[nodiscard]] Rgba terrainColour(Terrain terrain) noexcept;
// One distinct colour per player slot, the same in the picture and the legend.
[[nodiscard]] Rgba ownerColour(std::int32_t slot) noexcept;
inline constexpr Rgba kRiverColour{40, 100, 230, 255};
inline constexpr Rgba kCityColour{255, 255, 255, 255};
inline constexpr Rgba kColonyColour{250, 190, 30, 255};
inline constexpr Rgba kMarkOutline{20, 20, 20, 255};

// Rows top to bottom, 4 bytes per pixel (R, G, B, A), no padding.
struct MapPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgba;

    [[nodiscard]] Rgba pixel(std::int32_t x, std::int32_t y) const noexcept;
};

inline constexpr std::int32_t kDefaultScale = 4;  // of a picture written to a file
inline constexpr std::int32_t kMaximumScale = 64;
inline constexpr std::uint64_t kMaximumPixels = std::uint64_t{1} << 25;  // 128 MB of RGBA

struct PictureSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};
[[nodiscard]] PictureSize pictureSize(const WorldMap& map, std::int32_t scale) noexcept;

// nullopt when scale lies outside 1..kMaximumScale or the picture would hold more than
// kMaximumPixels.
[[nodiscard]] std::optional<MapPicture> renderMap(const WorldMap& map, std::int32_t scale);

struct SquarePosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
// The square under a point of the picture given in half squares (pixels / N); nullopt
// outside every square.
[[nodiscard]] std::optional<SquarePosition> squareAtPoint(const WorldMap& map, double u, double v) noexcept;

} // namespace marrow::map
