#pragma once

#include "byte_image.h"
#include "font_converter.h"
#include "glyph_geometry.h"
#include "surroundings.h"

#include <cstdint>
#include <optional>
#include <string>

// A font pair loaded as the window loads it (the texture that the font's field names, beside
// the font), with the geometry its glyphs are placed on.
class TInspectedPair {
public:
    // Throws TConvertError when the pair cannot be loaded or the font holds no glyph table.
    // geometry overrides the one the texture's size gives.
    TInspectedPair(const std::string& fontPath, std::optional<TTextureGeometry> geometry);
    TInspectedPair(const TInspectedPair&) = delete;
    TInspectedPair& operator=(const TInspectedPair&) = delete;

    const std::string& FontPath() const { return FFontPath; }
    const std::string& TexturePath() const { return FTexturePath; }
    const std::string& FontName() const { return FConverter.Normal().FileFnt; }
    const std::string& TextureName() const { return FConverter.Normal().FileTex; }
    const TMemoryStreamFnt& Font() const { return FConverter.Normal().StreamFnt; }
    const TMemoryStreamTex& Texture() const { return FConverter.Normal().StreamTex; }
    TTextureGeometry Geometry() const { return FGeometry; }

    std::optional<TPixelBox> Cell(std::size_t entry) const;
    // The four bytes of the pixel at column x, row y as they stand, little-endian; none outside
    // the geometry or beyond the texture's bytes.
    std::optional<std::uint32_t> Pixel(std::int64_t x, std::int64_t y) const;

private:
    class TQuietSurroundings : public TSurroundings {
    public:
        void AppendLog(const std::string&) override {}
        std::string OutputTextureName() override { return ""; }
        std::string OutputFontName() override { return ""; }
        std::string OutputFolder() override { return ""; }
        void ShowInformation(const std::string&) override {}
    };

    TQuietSurroundings FSurroundings;
    TFontConverter FConverter{FSurroundings};
    std::string FFontPath;
    std::string FTexturePath;
    TTextureGeometry FGeometry;
};
