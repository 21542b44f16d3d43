#pragma once

// Textures pictured as PNG files, encoded in one pass from their bytes read piece by piece.

#include "output_file.h"
#include "png_output.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The order in which a texture stores the four bytes of a pixel; textures never say.
enum class TPixelOrder { Rgba, Bgra };

inline constexpr std::size_t MaxPictureWidth = MaxPictureSide;

// The width a texture of textureSize bytes is pictured at without being told: a normal
// texture's when it holds no more than one, the kanji texture's otherwise.
std::size_t DefaultPictureWidth(std::uint64_t textureSize);

// Fills bytes with a texture's bytes from offset on.
using TTextureReader = std::function<void(std::uint64_t offset, std::span<std::uint8_t> bytes)>;

// Writes the whole rows of width pixels that a texture of textureSize bytes holds to output as
// a PNG file and finishes it. Throws TConvertError naming shownName (a texture without a whole
// row), path (the picture), or the reader's.
void WriteTexturePicture(std::uint64_t textureSize, const TTextureReader& read, const std::string& shownName,
                         std::size_t width, TPixelOrder order, TOutputFile& output, const std::string& path);

// Pictures the texture file at texturePath as the PNG file path (width defaulting as
// DefaultPictureWidth says), through a temporary file so that a failure leaves no half-written
// picture. A picture that would be larger than MaxPictureSide is refused before anything is
// written. Throws TConvertError naming shownName (the texture)
// or path. Returns the hidden files that could not be removed afterwards.
[[nodiscard]] std::vector<std::string> SaveTexturePicture(const std::string& texturePath, const std::string& shownName,
                                                          std::optional<std::size_t> width, TPixelOrder order,
                                                          const std::string& path);
