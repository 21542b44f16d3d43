#pragma once

// A texture's pixels taken back from a PNG picture of it, as the merge's --tex2png writes them:
// width pixels a row, as many whole rows as the texture holds.

#include "byte_image.h"
#include "texture_picture.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TPictureTarget {
    // The texture and its name, for messages.
    const TMemoryStreamTex& Texture;
    const std::string& TextureName;
    std::size_t Width;
    TPixelOrder Order;
    // Only the picture's colours are taken; every alpha byte stays as the texture has it.
    bool KeepAlpha = false;
};

struct TImportedPicture {
    TMemoryStreamTex Texture;
    // What the picture does to the texture that most likely the program that saved it did, and
    // not the user: a finding each, as a line.
    std::vector<std::string> Findings;
};

// Refuses (TConvertError naming picture) a picture whose lead bytes (at least the signature and
// header chunk) are no PNG, have 16 bits per channel or another size than the target's.
void CheckPictureLead(std::span<const std::uint8_t> lead, const TPictureTarget& target, const std::string& picture);

// The texture with its whole rows replaced by the pixels of the PNG file's bytes; its header
// and the bytes after its last whole row as they are. Throws TConvertError naming picture, also
// for a picture without transparency over a texture that has some (unless KeepAlpha): that
// picture would make every glyph a solid box.
TImportedPicture WithPicture(std::span<const std::uint8_t> file, const TPictureTarget& target,
                             const std::string& picture);

// The same from the file at path: its lead is checked before the file is read whole.
TImportedPicture WithPictureFile(const std::string& path, const TPictureTarget& target);
