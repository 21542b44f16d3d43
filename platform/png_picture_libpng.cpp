#include "png_picture.h"

#include <png.h>

#include <limits>

namespace Platform {

std::vector<std::uint8_t> EncodePng(std::span<const std::uint8_t> pixels, std::size_t width, std::size_t height,
                                    bool bgra)
{
    // libpng keeps sizes in 31 bits.
    constexpr std::size_t MaxSide = std::numeric_limits<png_uint_32>::max() >> 1;
    if (height > MaxSide)
        throw TPngError("too many rows");
    if (width > MaxSide)
        throw TPngError("too many pixels in a row");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = bgra ? PNG_FORMAT_BGRA : PNG_FORMAT_RGBA;
    const auto stride = static_cast<png_int_32>(width * PngPixelSize);

    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), stride, nullptr))
        throw TPngError(image.message);
    std::vector<std::uint8_t> encoded(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels.data(), stride, nullptr))
        throw TPngError(image.message);
    encoded.resize(size);
    return encoded;
}

std::optional<TPngPicture> DecodePng(std::span<const std::uint8_t> bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    TPngPicture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, picture.Rgba.data(), 0, nullptr))
        return std::nullopt;
    return picture;
}

} // namespace Platform
