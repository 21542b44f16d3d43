#pragma once

#include "byte_image.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The order in which a texture stores the four bytes of a pixel; textures never say.
enum class TPixelOrder { Rgba, Bgra };

inline constexpr std::size_t MaxPictureWidth = 1 << 20;

// The width a texture of this size is pictured at without being told: a normal texture's when
// it holds no more than one, the kanji texture's otherwise.
std::size_t DefaultPictureWidth(const TMemoryStreamTex& texture);

// height rows of width 8-bit R, G, B, A pixels encoded as a PNG file. Throws TConvertError
// naming path.
TMemoryStream EncodePicture(std::span<const std::uint8_t> rgba, std::size_t width, std::size_t height,
                            const std::string& path);

// The texture's whole rows of width pixels encoded as a PNG file. Throws TConvertError naming
// shownName (the texture) or path (the picture).
TMemoryStream TextureAsPng(const TMemoryStreamTex& texture, const std::string& shownName, std::size_t width,
                           TPixelOrder order, const std::string& path);

// Writes the texture's whole rows of width pixels as a PNG file at path, through a temporary
// file so that a failure leaves no half-written picture. Throws TConvertError naming shownName
// (the texture) or path. Returns the warnings to show afterwards.
[[nodiscard]] std::vector<std::string> SaveTextureAsPng(const TMemoryStreamTex& texture, const std::string& shownName,
                                                        std::size_t width, TPixelOrder order, const std::string& path);
