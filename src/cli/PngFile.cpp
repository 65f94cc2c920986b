/*
 * Encodes RGBA pixels as a PNG in memory with libpng's simplified API, calling it once for the
 * size and once for the bytes.
 */
#include "PngFile.h"

#include <png.h>

namespace marrow::cli {

std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                                    std::string& why)
{
    // Multiplied in 64 bits: in 32 bits, 65536 by 65536 would wrap to 0 and match an empty buffer.
    if (std::uint64_t(width) * height * 4 != rgba.size()) {
        why = "the picture's size does not match its pixels";
        return {};
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    // First ask for the size, then write into a buffer of that size.
    png_alloc_size_t size = 0;
    // The row stride of 0 tells libpng that the rows follow each other without gaps.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr) == 0) {
        why = image.message;
        png_image_free(&image);
        return {};
    }
    std::vector<std::uint8_t> png(size);
    if (png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr) == 0) {
        why = image.message;
        png_image_free(&image);
        return {};
    }
    png.resize(size);
    return png;
}

} // namespace marrow::cli
