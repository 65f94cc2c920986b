#pragma once
// PNG encoding of an RGBA picture, by libpng.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace marrow::cli {

// The PNG file of a width x height picture, rows top to bottom, 4 bytes per pixel.
// Empty with why set when libpng refuses it.
[[nodiscard]] std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                  std::uint32_t height, std::string& why);

} // namespace marrow::cli
