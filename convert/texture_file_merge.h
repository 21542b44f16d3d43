#pragma once

#include "output_file.h"
#include "texture_file.h"
#include "texture_merge.h"

// The paste of GenerateTex (texture_merge.h), written to output from the kanji texture file
// destination without holding it: the system copies the file, and then only the pasted rows are
// written over the copy (where the copy shares the file's blocks, each block that the paste
// changes is read, patched and written whole). destination must still be the file as it was
// opened, before and after the copy (else the read error); output is then written as by
// TOutputFile::Write.
void GenerateTex(const TMemoryStreamTex& source, TTextureFile& destination, TOutputFile& output);

// The merged texture's bytes, read piece by piece as the paste makes them, from the kanji
// texture's file (which must stay as it was opened, else the read error) or its image in
// memory; nothing is written and the merged texture is never held whole.
class TMergedTextureBytes {
public:
    TMergedTextureBytes(const TMemoryStreamTex& source, TTextureFile& destination);
    TMergedTextureBytes(const TMemoryStreamTex& source, const TMemoryStreamTex& destination);

    std::uint64_t Size() const { return FSize; }
    // Fills bytes with the merged texture's bytes from offset on. Precondition: they lie inside.
    void Read(std::uint64_t offset, std::span<std::uint8_t> bytes);

private:
    const TMemoryStreamTex& FSource;
    TTextureFile* FFile = nullptr;
    const TMemoryStreamTex* FImage = nullptr;
    std::uint64_t FSize = 0;
};
