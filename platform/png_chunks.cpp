/*
 * Walks a PNG file chunk by chunk and refuses it unless its structure holds, without decompressing
 * any pixels. CheckPngChunks first has ReadPngHeader check the signature and the header fields,
 * then steps through the chunks with NextChunk, which proves that each one lies inside the file
 * and matches its CRC before moving the shared offset on. A TChunkWalk carries what earlier chunks
 * have shown, so that the palette, transparency and pixel data can be judged by their order. Bytes
 * come through TPngFile's Read, so a file on disk and a span in memory take the same path.
 */
#include "png_chunks.h"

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
// What a chunk takes besides its data, so 12 bytes is also the smallest possible chunk.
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
// Entry n is what eight single-bit steps make of a register holding n. For n = 128, seven shifts
// leave 1 and the eighth step gives the polynomial itself, 0xEDB88320.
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

// The running CRC, before its final inversion, taken on over bytes.
std::uint32_t PngCrcUpdate(std::uint32_t c, std::span<const std::uint8_t> bytes)
{
    // The register's low byte and the next input byte together pick the table entry that stands
    // for eight bit steps; the other three bytes of the register shift down.
    for (const std::uint8_t byte : bytes)
        c = CrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c;
}

} // namespace

std::uint32_t PngChunkCrc(std::span<const std::uint8_t> bytes)
{
    return PngCrcUpdate(CrcAllOnes, bytes) ^ CrcAllOnes;
}

namespace {

std::uint32_t ReadUint32BE(std::span<const std::uint8_t> bytes)
{
    // The most significant byte comes first: 00 00 01 00 reads as 256. Widening before the shift
    // keeps a first byte of 0x80 or more from being shifted into an int's sign bit. The span must
    // hold at least four bytes.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// A chunk's type and the length of its data; the data are only read for the CRC.
struct TChunk {
    std::string Type;
    std::uint32_t Length = 0;
};

// Pieces of a chunk's data read at a time for its CRC.
constexpr std::size_t CrcPiece = 64 * 1024;

void ReadExactly(const TPngFile& file, std::uint64_t offset, std::span<std::uint8_t> bytes)
{
    if (!file.Read(offset, bytes))
        throw TPngFileReadError();
}

// The chunk at offset, its CRC checked; offset moves past it.
TChunk NextChunk(const TPngFile& file, std::uint64_t& offset)
{
    // The subtraction relies on offset never being past Size, or it would wrap to a huge number.
    if (file.Size - offset < ChunkFrame)
        throw TPngReadError("the file is cut short");
    std::array<std::uint8_t, ChunkLengthSize + ChunkTypeSize> frame{};
    ReadExactly(file, offset, frame);
    const std::uint32_t length = ReadUint32BE(std::span(frame).first(ChunkLengthSize));
    if (length > MaxChunkLength)
        throw TPngReadError("a chunk's length is not valid");
    // The check above leaves at least ChunkFrame bytes, so this cannot wrap either. With 25 bytes
    // left, a length of 13 just fits and 14 does not. It comes before any data are read, so a
    // false length costs no reading.
    if (file.Size - offset - ChunkFrame < length)
        throw TPngReadError("the file is cut short");
    const auto typeBytes = std::span(frame).subspan(ChunkLengthSize);
    TChunk chunk{std::string(typeBytes.begin(), typeBytes.end()), length};
    // The CRC covers the type but not the length field. It stays uninverted here so that the data
    // can be added piece by piece.
    std::uint32_t crc = PngCrcUpdate(CrcAllOnes, typeBytes);
    // A short chunk gets a buffer of its own size, and an empty one gets none, as the loop below
    // then never runs. A length of 100000 is read as 65536 and then 34464 bytes.
    std::vector<std::uint8_t> piece(std::min<std::size_t>(length, CrcPiece));
    const std::uint64_t data = offset + ChunkLengthSize + ChunkTypeSize;
    for (std::uint64_t done = 0; done < length;) {
        const auto bytes = std::span(piece).first(static_cast<std::size_t>(std::min<std::uint64_t>(length - done, piece.size())));
        ReadExactly(file, data + done, bytes);
        crc = PngCrcUpdate(crc, bytes);
        done += bytes.size();
    }
    std::array<std::uint8_t, ChunkCrcSize> stored{};
    ReadExactly(file, data + length, stored);
    if ((crc ^ CrcAllOnes) != ReadUint32BE(stored))
        throw TPngReadError("the CRC of its " + chunk.Type + " chunk is wrong");
    // Moved only once the whole chunk is known to fit, which keeps offset within Size for the next
    // call.
    offset += ChunkFrame + length;
    return chunk;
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
    // Zero also means that no palette has been seen, since CheckPalette refuses an empty one.
    std::size_t PaletteEntries = 0;
    bool Data = false;
    // Set by the first other chunk after pixel data; an IDAT after that is refused.
    bool DataEnded = false;
};

// A chunk whose type begins with an upper-case letter must be understood to read the picture.
bool IsCritical(std::string_view type)
{
    // The bit that tells ASCII lower case from upper: 'I' is 0x49 and lacks it, 't' is 0x74 and
    // has it.
    constexpr char AncillaryBit = 0x20;
    return (type.front() & AncillaryBit) == 0;
}

// One palette, before the pixel data, of 1 to 256 entries, and none in a grey picture.
void CheckPalette(const TChunk& chunk, const TPngHeader& header, TChunkWalk& walk)
{
    const std::size_t entries = chunk.Length / PaletteEntrySize;
    // The remainder is tested as well because the division drops it: 770 bytes would otherwise
    // pass as 256 entries. An RGB picture may carry a palette too.
    if (walk.PaletteEntries != 0 || walk.Data || header.ColourType == Grey || header.ColourType == GreyAlpha ||
        chunk.Length % PaletteEntrySize != 0 || entries == 0 || entries > MaxPaletteEntries)
        throw TPngReadError("its palette is not valid");
    walk.PaletteEntries = entries;
}

// Before the pixel data: a grey or an RGB colour of 16-bit samples, or an alpha for each of the
// palette's first entries; a picture with an alpha channel has none.
void CheckTransparency(const TChunk& chunk, const TPngHeader& header, const TChunkWalk& walk)
{
    constexpr std::size_t GreySampleSize = 2;
    constexpr std::size_t RgbSampleSize = 6;
    const std::size_t size = chunk.Length;
    // For a palette picture the palette must come first: until then PaletteEntries is 0 and no
    // size passes. Fewer alphas than entries are accepted.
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
    if (lead.size() < Signature.size() || !std::equal(Signature.begin(), Signature.end(), lead.begin()))
        throw TPngReadError("it is not a PNG file");
    std::uint64_t offset = Signature.size();
    // Wrapping the span as a file lets the header chunk go through the same bounds and CRC checks
    // as the others.
    const TChunk chunk = NextChunk(PngFileInMemory(lead), offset);
    if (chunk.Type != HeaderType || chunk.Length != HeaderLength)
        throw TPngReadError("its header chunk is missing");
    // In range because NextChunk found the whole chunk inside lead and its length was just
    // compared: the fields are bytes 16 to 28.
    const auto data = lead.subspan(Signature.size() + ChunkLengthSize + ChunkTypeSize, HeaderLength);
    TPngHeader header;
    const std::uint32_t width = ReadUint32BE(data.subspan(WidthAt, SideSize));
    const std::uint32_t height = ReadUint32BE(data.subspan(HeightAt, SideSize));
    header.Width = width;
    header.Height = height;
    header.BitDepth = data[BitDepthAt];
    header.ColourType = data[ColourTypeAt];
    header.Interlaced = data[InterlaceAt] == 1;
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide || !ValidDepth(header.ColourType, header.BitDepth) ||
        data[CompressionAt] != 0 || data[FilterAt] != 0 || data[InterlaceAt] > 1)
        throw TPngReadError("its header chunk is not valid");
    return header;
}

TPngFile PngFileInMemory(std::span<const std::uint8_t> bytes)
{
    // The lambda holds the span, not a copy of the bytes. Comparing offset with the size first
    // keeps the subtraction from wrapping.
    return {bytes.size(), [bytes](std::uint64_t offset, std::span<std::uint8_t> into) {
                if (offset > bytes.size() || bytes.size() - offset < into.size())
                    return false;
                std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
                return true;
            }};
}

void CheckPngChunks(const TPngFile& file)
{
    std::array<std::uint8_t, PngLeadSize> lead{};
    // A file shorter than PngLeadSize gives a shorter lead, which ReadPngHeader then refuses.
    const auto leadBytes = std::span(lead).first(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size, lead.size())));
    ReadExactly(file, 0, leadBytes);
    const TPngHeader header = ReadPngHeader(leadBytes);
    std::uint64_t offset = Signature.size();
    // Called for its effect on offset, which it takes past the header chunk already checked above.
    NextChunk(file, offset);
    TChunkWalk walk;
    // A file without IEND does not loop forever: each chunk moves offset on by at least 12 bytes,
    // and at the file's end NextChunk throws.
    for (TChunk chunk = NextChunk(file, offset); chunk.Type != EndType; chunk = NextChunk(file, offset)) {
        const bool data = chunk.Type == DataType;
        if (data && walk.DataEnded)
            throw TPngReadError("its IDAT chunks do not follow each other");
        // For IDAT, tEXt, IDAT this turns true at tEXt, and the second IDAT then throws above.
        // Consecutive IDAT chunks leave it false.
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
    // Without this check, a palette picture with no PLTE chunk would pass, because CheckPalette
    // runs only when one turns up.
    if (header.ColourType == Palette && walk.PaletteEntries == 0)
        throw TPngReadError("its palette is missing");
}

} // namespace Platform
