/*
 * Builds small PNG files from a description and works out the RGBA pixels a decoder should give
 * for them. EncodeTestPng collects scanlines from the description's Sample function, wraps them in
 * an uncompressed zlib stream and frames everything as chunks with their CRC. ExpectedRgba goes
 * from the same samples straight to pixels without touching the encoded bytes, so a decoder's
 * result can be held against it. WithChunkBeforeEnd adds a further chunk to a finished file.
 */
#include "png_fixtures.h"

#include <array>

namespace {

// Samples per pixel by PNG colour type. A palette pixel (3) has one sample, its index; anything
// not listed counts as four, as RGBA (6) needs.
constexpr std::size_t ChannelsOf(unsigned colourType)
{
    switch (colourType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    default: return 4;
    }
}

// Most significant byte first, the order PNG uses for its integers and zlib for its checksum.
void Append32(TBytes& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendChunk(TBytes& file, const char* type, const TBytes& data)
{
    Append32(file, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length before them, so its start is noted
    // here.
    const std::size_t typed = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    Append32(file, PngCrc(file.data() + typed, file.size() - typed));
}

// A zlib stream of stored blocks.
TBytes Stored(const TBytes& raw)
{
    // Read as one big-endian number, these two header bytes must be a multiple of 31: 0x7801 is
    // 30721, or 31 * 991.
    TBytes stream{0x78, 0x01};
    constexpr std::size_t MaxBlock = 65535;
    std::size_t offset = 0;
    // The body runs once even for empty input, because the stream needs a final block.
    do {
        const std::size_t length = std::min(MaxBlock, raw.size() - offset);
        // The lowest bit marks the last block, and the zero bits above it mean "stored". 70000
        // bytes give a block of 65535 with 0 here, then one of 4465 with 1.
        stream.push_back(offset + length == raw.size() ? 1 : 0);
        stream.push_back(static_cast<std::uint8_t>(length));
        stream.push_back(static_cast<std::uint8_t>(length >> 8));
        // A stored block repeats its length with all bits inverted, both low byte first.
        stream.push_back(static_cast<std::uint8_t>(~length));
        stream.push_back(static_cast<std::uint8_t>(~length >> 8));
        stream.insert(stream.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                      raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < raw.size());
    // Adler-32 of the raw bytes, not of the block headers, closes the stream.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Append32(stream, b << 16 | a);
    return stream;
}

struct TPass {
    std::size_t X0, Y0, DX, DY;
};
// First pixel and step of each interlacing pass. On an 8 by 8 picture the passes take 1, 1, 2, 4,
// 8, 16 and 32 pixels, together all 64.
constexpr std::array<TPass, 7> Adam7{{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

// The filtered (filter type 0) scanlines of the pixels x0 + k dx of rows y0 + k dy.
void AppendScanlines(TBytes& raw, const TPngDescription& spec, const TPass& pass)
{
    const std::size_t channels = ChannelsOf(spec.ColourType);
    for (std::size_t y = pass.Y0; y < spec.Height; y += pass.DY) {
        // A pass without columns must not leave even a filter byte: at width 4 the second pass,
        // starting at x = 4, adds nothing.
        if (pass.X0 >= spec.Width)
            return;
        raw.push_back(0);
        unsigned bits = 0;
        unsigned filled = 0;
        for (std::size_t x = pass.X0; x < spec.Width; x += pass.DX)
            for (std::size_t channel = 0; channel < channels; ++channel) {
                const unsigned sample = spec.Sample(x, y, channel);
                if (spec.BitDepth == 16) {
                    raw.push_back(static_cast<std::uint8_t>(sample >> 8));
                    raw.push_back(static_cast<std::uint8_t>(sample));
                    continue;
                }
                // Earlier samples end up in the higher bits. A sample must fit in BitDepth bits,
                // or it would spill into its neighbours.
                bits = bits << spec.BitDepth | sample;
                filled += spec.BitDepth;
                if (filled == 8) {
                    raw.push_back(static_cast<std::uint8_t>(bits));
                    bits = filled = 0;
                }
            }
        // Each row ends on a whole byte. At depth 2 the samples 1, 2, 3 leave six bits, 011011,
        // which are shifted up by two to 0x6C.
        if (filled > 0)
            raw.push_back(static_cast<std::uint8_t>(bits << (8 - filled)));
    }
}

} // namespace

std::uint32_t PngCrc(const std::uint8_t* bytes, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t index = 0; index < size; ++index) {
        crc ^= bytes[index];
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, which applies the
        // polynomial without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

TBytes EncodeTestPng(const TPngDescription& spec)
{
    TBytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    TBytes header;
    Append32(header, static_cast<std::uint32_t>(spec.Width));
    Append32(header, static_cast<std::uint32_t>(spec.Height));
    header.insert(header.end(), {static_cast<std::uint8_t>(spec.BitDepth), static_cast<std::uint8_t>(spec.ColourType),
                                 0, 0, static_cast<std::uint8_t>(spec.Interlaced ? 1 : 0)});
    AppendChunk(file, "IHDR", header);
    // PNG fixes this order: gAMA before PLTE, PLTE before tRNS, and all of them before IDAT.
    if (spec.Gamma) {
        TBytes gamma;
        Append32(gamma, *spec.Gamma);
        AppendChunk(file, "gAMA", gamma);
    }
    if (!spec.Palette.empty())
        AppendChunk(file, "PLTE", spec.Palette);
    if (!spec.Transparency.empty())
        AppendChunk(file, "tRNS", spec.Transparency);
    TBytes raw;
    if (spec.Interlaced)
        for (const TPass& pass : Adam7)
            AppendScanlines(raw, spec, pass);
    else
        AppendScanlines(raw, spec, {0, 0, 1, 1});
    AppendChunk(file, "IDAT", Stored(raw));
    AppendChunk(file, "IEND", {});
    return file;
}

TBytes WithChunkBeforeEnd(TBytes file, const char* type, const TBytes& data)
{
    // An IEND chunk is 4 bytes of length, 4 of type, no data and 4 of CRC. The file must end in
    // one, as those from EncodeTestPng do.
    constexpr std::size_t EndChunkSize = 12;
    const TBytes end(file.end() - EndChunkSize, file.end());
    file.resize(file.size() - EndChunkSize);
    AppendChunk(file, type, data);
    file.insert(file.end(), end.begin(), end.end());
    return file;
}

TBytes ExpectedRgba(const TPngDescription& spec)
{
    const unsigned top = (1u << spec.BitDepth) - 1;
    // Stretches the sample range to 0..255: at depth 2 the sample 2 becomes 2 * 255 / 3 = 170.
    // Depth 16 rounds down.
    const auto scaled = [&](unsigned sample) { return static_cast<std::uint8_t>(sample * 255 / top); };
    // A tRNS colour is compared with the samples as stored, before scaling.
    const auto transparentColour = [&](std::size_t x, std::size_t y, std::size_t channels) {
        if (spec.Transparency.empty())
            return false;
        for (std::size_t channel = 0; channel < channels; ++channel) {
            // tRNS holds two bytes per channel, high byte first, whatever the bit depth.
            const unsigned wanted = spec.Transparency[2 * channel] << 8 | spec.Transparency[2 * channel + 1];
            if (spec.Sample(x, y, channel) != wanted)
                return false;
        }
        return true;
    };
    TBytes rgba;
    for (std::size_t y = 0; y < spec.Height; ++y)
        for (std::size_t x = 0; x < spec.Width; ++x) {
            const auto sample = [&](std::size_t channel) { return spec.Sample(x, y, channel); };
            std::array<std::uint8_t, 4> pixel{};
            switch (spec.ColourType) {
            case 0: {
                const std::uint8_t grey = scaled(sample(0));
                pixel = {grey, grey, grey, static_cast<std::uint8_t>(transparentColour(x, y, 1) ? 0 : 255)};
                break;
            }
            case 2:
                pixel = {scaled(sample(0)), scaled(sample(1)), scaled(sample(2)),
                         static_cast<std::uint8_t>(transparentColour(x, y, 3) ? 0 : 255)};
                break;
            case 3: {
                const unsigned index = sample(0);
                // For palettes tRNS lists alpha by index and may be shorter than the palette; the
                // entries beyond it are opaque.
                const std::uint8_t alpha = index < spec.Transparency.size() ? spec.Transparency[index] : 255;
                pixel = {spec.Palette[3 * index], spec.Palette[3 * index + 1], spec.Palette[3 * index + 2], alpha};
                break;
            }
            case 4: {
                const std::uint8_t grey = scaled(sample(0));
                pixel = {grey, grey, grey, scaled(sample(1))};
                break;
            }
            default: pixel = {scaled(sample(0)), scaled(sample(1)), scaled(sample(2)), scaled(sample(3))};
            }
            rgba.insert(rgba.end(), pixel.begin(), pixel.end());
        }
    return rgba;
}
