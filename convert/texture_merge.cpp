/*
 * Copies row by row, since each image has its own row pitch; bytes beside the pasted part of a row
 * are never touched.
 */
#include "texture_merge.h"

#include "texture_layout.h"

#include <algorithm>

void GenerateTex(const TMemoryStreamTex& source, TMemoryStreamTex& destination)
{
    using namespace TextureLayout;
    for (std::size_t row = 0; row < PastedRows; ++row) {
        const auto from = source.Bytes(HeaderSize + row * NormalRowPitch, PastedRowLength);
        const auto to = destination.Bytes(HeaderSize + row * KanjiRowPitch, PastedRowLength);
        std::copy(from.begin(), from.end(), to.begin());
    }
}
