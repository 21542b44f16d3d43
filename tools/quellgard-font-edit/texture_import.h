#pragma once

// A texture's pixels taken back from a PNG picture of it, as the merge's --tex2png writes them:
// width pixels a row, as many whole rows as the texture holds. The picture is decoded a row at a
// time and the texture's new bytes handed on as they come, so that neither is held whole.

#include "byte_image.h"
#include "edit_summary.h"
#include "texture_file.h"
#include "texture_picture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// A texture's bytes where they lie: the file kept open since loading (which must stay as it was,
// else the read error), or an image in memory. A view: what it names must outlive it.
class TTextureBytes {
public:
    TTextureBytes(const TTextureFile& file) : FFile(&file), FSize(file.Size()) {}
    TTextureBytes(const TMemoryStreamTex& image) : FImage(&image), FSize(image.Size()) {}

    std::uint64_t Size() const { return FSize; }
    // Fills bytes from offset on. Precondition: they lie inside.
    void Read(std::uint64_t offset, std::span<std::uint8_t> bytes) const;

private:
    const TTextureFile* FFile = nullptr;
    const TMemoryStreamTex* FImage = nullptr;
    std::uint64_t FSize = 0;
};

struct TPictureTarget {
    // The texture and its name, for messages.
    TTextureBytes Texture;
    const std::string& TextureName;
    std::size_t Width;
    TPixelOrder Order;
    // Only the picture's colours are taken; every alpha byte stays as the texture has it.
    bool KeepAlpha = false;
};

// Takes the edited texture's bytes in order, from its first to its last.
using TTextureSink = std::function<void(std::span<const std::uint8_t> bytes)>;

struct TPictureImport {
    // The pixels that the picture changes.
    TPixelChanges Changes;
    // What the picture does to the texture that most likely the program that saved it did, and
    // not the user: a finding each, as a line.
    std::vector<std::string> Findings;
};

// Hands sink the texture with its whole rows replaced by the pixels of the PNG file at path: its
// header and the bytes after its last whole row as they are. geometry places the changes. The
// file's lead is checked first (no PNG, 16 bits per channel, another size than the target's),
// then its chunks, then its rows are decoded. Throws TConvertError
// naming the picture, also for a picture without transparency over a texture that has some
// (unless KeepAlpha), which would make every glyph a solid box: by then sink has had every byte.
TPictureImport ImportPictureFile(const std::string& path, const TPictureTarget& target, TTextureGeometry geometry,
                                 const TTextureSink& sink);

struct TImportedPicture {
    TMemoryStreamTex Texture;
    std::vector<std::string> Findings;
};

// The same from the PNG file's bytes in memory, into a texture in memory.
TImportedPicture WithPicture(std::span<const std::uint8_t> file, const TPictureTarget& target,
                             const std::string& picture);
