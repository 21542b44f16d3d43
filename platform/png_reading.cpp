/*
 * Checks the structure of a PNG file held in memory without decompressing its pixels.
 * ReadPngHeader needs only the start of the file, while CheckPngChunks runs it first and then
 * walks the remaining chunks up to IEND. Both step with NextChunk, which proves that a chunk lies
 * inside the bytes and that its CRC matches before handing out its data. TChunkWalk carries what
 * earlier chunks have shown, so that order and palette size can be judged. A broken rule ends the
 * check with a TPngReadError.
 */
#include "png_reading.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace Platform {

namespace {

constexpr std::array<std::uint8_t, 8> Signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A chunk: a 4-byte length, a 4-byte type, the data, a 4-byte CRC of type and data.
constexpr std::size_t ChunkLengthSize = 4;
constexpr std::size_t ChunkTypeSize = 4;
constexpr std::size_t ChunkCrcSize = 4;
constexpr std::size_t ChunkFrame = ChunkLengthSize + ChunkTypeSize + ChunkCrcSize;
constexpr std::uint32_t MaxChunkLength = 0x7FFFFFFF;
constexpr std::uint32_t MaxSide = 0x7FFFFFFF;

// The header chunk's data: width, height, bit depth, colour type, compression, filter, interlace.
constexpr std::size_t HeaderLength = 13;
constexpr std::size_t SideSize = 4;
constexpr std::size_t WidthAt = 0;
constexpr std::size_t HeightAt = 4;
constexpr std::size_t BitDepthAt = 8;
constexpr std::size_t ColourTypeAt = 9;
constexpr std::size_t CompressionAt = 10;
constexpr std::size_t FilterAt = 11;
constexpr std::size_t InterlaceAt = 12;

constexpr unsigned Grey = 0;
constexpr unsigned Rgb = 2;
constexpr unsigned Palette = PngPaletteColourType;
constexpr unsigned GreyAlpha = 4;
constexpr unsigned Rgba = 6;
constexpr std::size_t PaletteEntrySize = 3;
constexpr std::size_t MaxPaletteEntries = 256;

constexpr std::string_view HeaderType = "IHDR";
constexpr std::string_view PaletteType = "PLTE";
constexpr std::string_view DataType = "IDAT";
constexpr std::string_view EndType = "IEND";
constexpr std::string_view TransparencyType = "tRNS";

// The CRC-32 of ISO 3309 that PNG uses, reflected, a byte at a time.
constexpr std::uint32_t CrcPolynomial = 0xEDB88320u;
constexpr std::uint32_t CrcAllOnes = 0xFFFFFFFFu;
// Built at compile time: each entry is the remainder of one byte after eight shifts. For n = 128,
// seven shifts bring c to 1 and the eighth gives the polynomial itself, so table[128] is
// 0xEDB88320.
constexpr std::array<std::uint32_t, 256> CrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? CrcPolynomial ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

} // namespace

std::uint32_t PngChunkCrc(std::span<const std::uint8_t> bytes)
{
    // Starting from all ones makes leading zero bytes count; the final inversion undoes it for
    // empty input, whose CRC is 0.
    std::uint32_t c = CrcAllOnes;
    for (const std::uint8_t byte : bytes)
        c = CrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ CrcAllOnes;
}

namespace {

std::uint32_t ReadUint32BE(std::span<const std::uint8_t> bytes)
{
    // Most significant byte first: 00 00 01 00 gives 256. Bytes are widened before the shift, so
    // that a high first byte does not run into the sign bit of an int.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Both members are views into the file's bytes and must not outlive them.
struct TChunk {
    std::string_view Type;
    std::span<const std::uint8_t> Data;
};

// The chunk at offset, its CRC checked; offset moves past it.
TChunk NextChunk(std::span<const std::uint8_t> file, std::size_t& offset)
{
    // The offset must not be beyond the end of the file, or this subtraction would wrap.
    if (file.size() - offset < ChunkFrame)
        throw TPngReadError("the file is cut short");
    const std::uint32_t length = ReadUint32BE(file.subspan(offset, ChunkLengthSize));
    if (length > MaxChunkLength)
        throw TPngReadError("a chunk's length is not valid");
    // The length is compared with what remains after the 12 frame bytes, rather than added to the
    // offset, so a huge length cannot overflow the sum.
    if (file.size() - offset - ChunkFrame < length)
        throw TPngReadError("the file is cut short");
    // The CRC covers type and data but not the length. For an empty chunk at offset 100, typed is
    // bytes 104 to 107, the CRC stands at 108 and the offset moves to 112.
    const auto typed = file.subspan(offset + ChunkLengthSize, ChunkTypeSize + length);
    const std::string_view type(reinterpret_cast<const char*>(typed.data()), ChunkTypeSize);
    if (PngChunkCrc(typed) != ReadUint32BE(file.subspan(offset + ChunkLengthSize + typed.size(), ChunkCrcSize)))
        throw TPngReadError("the CRC of its " + std::string(type) + " chunk is wrong");
    offset += ChunkFrame + length;
    return {type, typed.subspan(ChunkTypeSize)};
}

bool ValidDepth(unsigned colourType, unsigned depth)
{
    switch (colourType) {
    case Grey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case Palette: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case Rgb:
    case GreyAlpha:
    case Rgba: return depth == 8 || depth == 16;
    default: return false;
    }
}

// What the chunks so far have shown.
struct TChunkWalk {
    std::size_t PaletteEntries = 0;
    bool Data = false;
    bool DataEnded = false;
};

// A chunk whose type begins with an upper-case letter must be understood to read the picture.
bool IsCritical(std::string_view type)
{
    // Bit 0x20 is what separates lower from upper case in ASCII: the 'I' of IDAT is 0x49 and lacks
    // it, the 't' of tRNS is 0x74 and has it.
    constexpr char AncillaryBit = 0x20;
    return (type.front() & AncillaryBit) == 0;
}

// One palette, before the pixel data, of 1 to 256 entries, and none in a grey picture.
void CheckPalette(const TChunk& chunk, const TPngHeader& header, TChunkWalk& walk)
{
    // 768 bytes make 256 entries, the most allowed; 770 bytes leave a remainder of 2 and are
    // refused. As zero entries are refused too, a count other than zero also tells that a palette
    // has been seen.
    const std::size_t entries = chunk.Data.size() / PaletteEntrySize;
    if (walk.PaletteEntries != 0 || walk.Data || header.ColourType == Grey || header.ColourType == GreyAlpha ||
        chunk.Data.size() % PaletteEntrySize != 0 || entries == 0 || entries > MaxPaletteEntries)
        throw TPngReadError("its palette is not valid");
    walk.PaletteEntries = entries;
}

// Before the pixel data: a grey or an RGB colour of 16-bit samples, or an alpha for each of the
// palette's first entries; a picture with an alpha channel has none.
void CheckTransparency(const TChunk& chunk, const TPngHeader& header, const TChunkWalk& walk)
{
    constexpr std::size_t GreySampleSize = 2;
    constexpr std::size_t RgbSampleSize = 6;
    const std::size_t size = chunk.Data.size();
    // In a palette picture, a tRNS chunk ahead of the palette fails here, because the entry count
    // is still 0 and no size from 1 up fits it.
    const bool valid = header.ColourType == Grey      ? size == GreySampleSize
                       : header.ColourType == Rgb     ? size == RgbSampleSize
                       : header.ColourType == Palette ? size >= 1 && size <= walk.PaletteEntries
                                                      : false;
    if (!valid || walk.Data)
        throw TPngReadError("its tRNS chunk is not valid");
}

} // namespace

TPngHeader ReadPngHeader(std::span<const std::uint8_t> lead)
{
    // The size is tested first, since std::equal would otherwise read past a short lead.
    if (lead.size() < Signature.size() || !std::equal(Signature.begin(), Signature.end(), lead.begin()))
        throw TPngReadError("it is not a PNG file");
    std::size_t offset = Signature.size();
    // The lead must hold the signature and the whole header chunk, 8 + 12 + 13 = 33 bytes;
    // anything shorter is refused as cut short.
    const TChunk chunk = NextChunk(lead, offset);
    if (chunk.Type != HeaderType || chunk.Data.size() != HeaderLength)
        throw TPngReadError("its header chunk is missing");
    TPngHeader header;
    const std::uint32_t width = ReadUint32BE(chunk.Data.subspan(WidthAt, SideSize));
    const std::uint32_t height = ReadUint32BE(chunk.Data.subspan(HeightAt, SideSize));
    header.Width = width;
    header.Height = height;
    header.BitDepth = chunk.Data[BitDepthAt];
    header.ColourType = chunk.Data[ColourTypeAt];
    header.Interlaced = chunk.Data[InterlaceAt] == 1;
    // The fields filled in above are judged only here, so no header leaves this method with a zero
    // side or a depth that its colour type does not allow.
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide || !ValidDepth(header.ColourType, header.BitDepth) ||
        chunk.Data[CompressionAt] != 0 || chunk.Data[FilterAt] != 0 || chunk.Data[InterlaceAt] > 1)
        throw TPngReadError("its header chunk is not valid");
    return header;
}

void CheckPngChunks(std::span<const std::uint8_t> file)
{
    const TPngHeader header = ReadPngHeader(file);
    std::size_t offset = Signature.size();
    // Steps over the header chunk, which ReadPngHeader has already checked. A second one would
    // meet the loop below and be refused as an unknown critical chunk.
    NextChunk(file, offset);
    TChunkWalk walk;
    // The walk ends only at IEND: a file without one runs out of bytes, and NextChunk throws.
    for (TChunk chunk = NextChunk(file, offset); chunk.Type != EndType; chunk = NextChunk(file, offset)) {
        const bool data = chunk.Type == DataType;
        if (data && walk.DataEnded)
            throw TPngReadError("its IDAT chunks do not follow each other");
        // Set by the first other chunk after pixel data, and it stays set: in IDAT, tEXt, IDAT the
        // second IDAT is refused, while IDAT, IDAT, tEXt passes.
        walk.DataEnded = walk.Data && !data;
        walk.Data = walk.Data || data;
        if (chunk.Type == PaletteType)
            CheckPalette(chunk, header, walk);
        else if (chunk.Type == TransparencyType)
            CheckTransparency(chunk, header, walk);
        else if (!data && IsCritical(chunk.Type))
            throw TPngReadError("it has a chunk " + std::string(chunk.Type) + " that must be understood, and is not known");
    }
    if (!walk.Data)
        throw TPngReadError("it holds no pixel data");
    // Can be judged only after the walk, when no palette can follow any more.
    if (header.ColourType == Palette && walk.PaletteEntries == 0)
        throw TPngReadError("its palette is missing");
}

} // namespace Platform
