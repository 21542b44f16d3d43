/*
 * Fills a heap buffer, hands out bounds-checked views of an image, and turns 32-bit words into
 * little-endian bytes and back. Both Bytes overloads go through one range check before they cut a
 * span. Such a span points into the stream's own buffer, so a Clear or an Assign that changes the
 * memory leaves it dangling.
 */
#include "byte_image.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

void TByteBuffer::Assign(std::span<const std::uint8_t> bytes)
{
    // Bytes that lie in this very buffer are copied into new memory.
    const std::less<const std::uint8_t*> before;
    const bool inside = !bytes.empty() && FCapacity != 0 && !before(bytes.data(), FBytes.get()) &&
                        before(bytes.data(), FBytes.get() + FCapacity);
    // The inner call cannot recurse again: fresh has exactly the needed capacity and shares no
    // memory with bytes.
    if (bytes.size() > FCapacity || inside) {
        TByteBuffer fresh(bytes.size());
        fresh.Assign(bytes);
        *this = std::move(fresh);
        return;
    }
    if (!bytes.empty())
        std::memcpy(FBytes.get(), bytes.data(), bytes.size());
    FSize = bytes.size();
}

void TMemoryStream::Clear()
{
    FBytes = TByteBuffer();
}

namespace {

void CheckRange(std::size_t imageSize, std::size_t offset, std::size_t length)
{
    // Subtracting, not adding, keeps a huge length from wrapping round: offset 8 in a 10-byte
    // image leaves room for 2.
    if (offset > imageSize || length > imageSize - offset)
        throw std::out_of_range("byte range " + std::to_string(offset) + "+" + std::to_string(length) +
                                " lies outside an image of " + std::to_string(imageSize) + " bytes");
}

} // namespace

std::span<std::uint8_t> TMemoryStream::Bytes(std::size_t offset, std::size_t length)
{
    CheckRange(FBytes.Size(), offset, length);
    return FBytes.Span().subspan(offset, length);
}

std::span<const std::uint8_t> TMemoryStream::Bytes(std::size_t offset, std::size_t length) const
{
    CheckRange(FBytes.Size(), offset, length);
    return std::as_const(FBytes).Span().subspan(offset, length);
}

std::uint32_t ReadUint32LE(std::span<const std::uint8_t, 4> bytes)
{
    // Widened first, since a byte promoted to int could overflow at << 24.
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void WriteUint32LE(std::span<std::uint8_t, 4> bytes, std::uint32_t value)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
