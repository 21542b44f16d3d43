#pragma once

#include "byte_image.h"
#include "font_converter.h"
#include "glyph_geometry.h"
#include "surroundings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A font pair loaded as the window loads it (the texture that the font's field names, beside
// the font), with the geometry its glyphs are placed on. The texture is kept as its open file,
// as the merge keeps the kanji texture: only its size is read until its pixels are asked for.
class TInspectedPair {
public:
    // Throws TConvertError when the pair cannot be loaded or the font holds no glyph table.
    // geometry overrides the one the texture's size gives.
    TInspectedPair(const std::string& fontPath, std::optional<TTextureGeometry> geometry);
    TInspectedPair(const TInspectedPair&) = delete;
    TInspectedPair& operator=(const TInspectedPair&) = delete;

    const std::string& FontPath() const { return FFontPath; }
    const std::string& TexturePath() const { return FTexturePath; }
    const std::string& FontName() const { return Loaded().FileFnt; }
    const std::string& TextureName() const { return Loaded().FileTex; }
    const TMemoryStreamFnt& Font() const { return Loaded().StreamFnt; }
    // The texture's file, which must stay as it was loaded (else the read error).
    const TTextureFile& TextureFile() const { return *Loaded().TextureFile; }
    std::uint64_t TextureSize() const { return TextureFile().Size(); }
    // Every byte of the texture, read from its file when first asked for: for the pictures,
    // which draw every pixel.
    const TMemoryStreamTex& Texture() const;
    TTextureGeometry Geometry() const { return FGeometry; }

    std::optional<TPixelBox> Cell(std::size_t entry) const;
    // The four bytes of each pixel of row y from column left to right (not included) as they
    // stand, little-endian, read from the texture's file; none outside the geometry or beyond
    // the texture's bytes.
    std::vector<std::optional<std::uint32_t>> PixelRow(std::int64_t y, std::int64_t left, std::int64_t right) const;

private:
    class TQuietSurroundings : public TSurroundings {
    public:
        void AppendLog(const std::string&) override {}
        std::string OutputTextureName() override { return ""; }
        std::string OutputFontName() override { return ""; }
        std::string OutputFolder() override { return ""; }
        void ShowInformation(const std::string&) override {}
    };

    // Loaded as a merge loads its kanji pair, whose texture it copies from the file.
    const TFontPair& Loaded() const { return FConverter.Kanji(); }

    TQuietSurroundings FSurroundings;
    TFontConverter FConverter{FSurroundings, TKanjiTexture::CopiedFromFile};
    std::string FFontPath;
    std::string FTexturePath;
    TTextureGeometry FGeometry;
    mutable std::optional<TMemoryStreamTex> FTexture;
};
