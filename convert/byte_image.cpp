/*
 * Fills, empties and slices a byte image held in memory, and converts 32-bit values to and from
 * little-endian bytes. Loading works on a local buffer that replaces FBytes only after a complete
 * read, so a failed load leaves the old contents. Both Bytes overloads pass one range check before
 * they cut their view.
 */
#include "byte_image.h"

#include "convert_error.h"
#include "platform.h"

#include <new>
#include <stdexcept>

void TMemoryStream::Clear()
{
    // Swapping with an empty temporary frees the storage when the temporary dies; clear() would
    // keep the capacity.
    TBytesBuffer().swap(FBytes);
}

void TMemoryStream::LoadFromFile(const std::string& path, const std::string& shownName)
{
    Platform::TInputFile file(path);
    if (path.empty() || !file.IsOpen())
        throw ConvertError::FileOpen(shownName);
    const auto length = file.Size();
    if (!length)
        throw ConvertError::StreamRead();

    TBytesBuffer bytes;
    try {
        // Tested before the cast below, so that narrowing cannot turn a huge size into a small
        // one.
        if (*length > bytes.max_size())
            throw std::length_error("file larger than memory");
        bytes.resize(static_cast<std::size_t>(*length));
    } catch (const std::bad_alloc&) {
        throw ConvertError::OutOfMemory();
    } catch (const std::length_error&) {
        throw ConvertError::OutOfMemory();
    }
    if (!file.Read(bytes.data(), bytes.size()))
        throw ConvertError::StreamRead();
    FBytes = std::move(bytes);
}

namespace {

void CheckRange(std::size_t imageSize, std::size_t offset, std::size_t length)
{
    // Subtracting avoids the wrap-around that offset + length could have: in 100 bytes, offset 96
    // with length 8 fails as 8 > 4, while offset 100 with length 0 gives an empty view.
    if (offset > imageSize || length > imageSize - offset)
        throw std::out_of_range("byte range " + std::to_string(offset) + "+" + std::to_string(length) +
                                " lies outside an image of " + std::to_string(imageSize) + " bytes");
}

} // namespace

std::span<std::uint8_t> TMemoryStream::Bytes(std::size_t offset, std::size_t length)
{
    CheckRange(FBytes.size(), offset, length);
    return std::span<std::uint8_t>(FBytes).subspan(offset, length);
}

std::span<const std::uint8_t> TMemoryStream::Bytes(std::size_t offset, std::size_t length) const
{
    CheckRange(FBytes.size(), offset, length);
    return std::span<const std::uint8_t>(FBytes).subspan(offset, length);
}

std::uint32_t ReadUint32LE(std::span<const std::uint8_t, 4> bytes)
{
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void WriteUint32LE(std::span<std::uint8_t, 4> bytes, std::uint32_t value)
{
    // The lowest byte goes first: 0x3F800000 is stored as 00 00 80 3F.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
