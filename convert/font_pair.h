#pragma once

#include "byte_image.h"
#include "pair_checks.h"
#include "texture_file.h"

#include <cstdint>
#include <optional>
#include <string>

// One font pair: the font description file and the texture file that its field names, each
// held whole as a byte image, with the names the user knows them by. Empty until it is loaded.
struct TFontPair {
    TMemoryStreamFnt StreamFnt;
    // Empty when the texture is kept as TextureFile instead.
    TMemoryStreamTex StreamTex;
    // The font's file name without its folder, and the texture name derived from its field.
    std::string FileFnt;
    std::string FileTex;
    // The texture as the file kept open since loading, for a merge that copies it from there.
    std::optional<TTextureFile> TextureFile;
    // The paths the two files were opened by, so that no output replaces one of them.
    std::string FontPath;
    std::string TexturePath;

    std::uint64_t TextureSize() const { return TextureFile ? TextureFile->Size() : StreamTex.Size(); }
    TPairFacts Facts() const { return {StreamFnt, TextureSize(), FileFnt, FileTex, std::nullopt}; }
};
