/*
 * Decodes a PNG in memory through libpng's simplified API, which reads the header first and the
 * pixels second.
 */
#include "png_decoding.h"

#include <png.h>

std::optional<TPngPicture> DecodePng(std::span<const std::uint8_t> bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    TPngPicture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, picture.Rgba.data(), 0, nullptr))
        return std::nullopt;
    return picture;
}
