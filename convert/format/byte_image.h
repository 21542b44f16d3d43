#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <memory>
#include <string>
#include <utility>

// Bytes on the heap whose memory is left uninitialised when it is made for a size: a load
// overwrites it all at once, and a 16 MiB texture need not be written twice, nor touched byte by
// byte as a container's construction of each element would.
class TByteBuffer {
public:
    TByteBuffer() = default;
    explicit TByteBuffer(std::size_t size)
        : FBytes(std::make_unique_for_overwrite<std::uint8_t[]>(size)), FSize(size), FCapacity(size)
    {
    }
    explicit TByteBuffer(std::span<const std::uint8_t> bytes) : TByteBuffer(bytes.size()) { Assign(bytes); }
    TByteBuffer(const TByteBuffer& other) : TByteBuffer(other.Span()) {}
    TByteBuffer(TByteBuffer&& other) noexcept
        : FBytes(std::move(other.FBytes)), FSize(std::exchange(other.FSize, 0)),
          FCapacity(std::exchange(other.FCapacity, 0))
    {
    }
    TByteBuffer& operator=(TByteBuffer other) noexcept
    {
        std::swap(FBytes, other.FBytes);
        std::swap(FSize, other.FSize);
        std::swap(FCapacity, other.FCapacity);
        return *this;
    }

    // Takes a copy of bytes, in the memory already held when it is large enough.
    void Assign(std::span<const std::uint8_t> bytes);

    std::size_t Size() const { return FSize; }
    std::uint8_t* Data() { return FBytes.get(); }
    std::span<std::uint8_t> Span() { return {FBytes.get(), FSize}; }
    std::span<const std::uint8_t> Span() const { return {FBytes.get(), FSize}; }

private:
    std::unique_ptr<std::uint8_t[]> FBytes;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};

// One whole file held in memory.
class TMemoryStream {
public:
    // Releases the memory; the size becomes 0.
    void Clear();

    std::size_t Size() const { return FBytes.Size(); }

    // Bounds-checked views of [offset, offset + length); a range outside the image throws
    // std::out_of_range, so no layout offset can ever reach past the end.
    std::span<std::uint8_t> Bytes(std::size_t offset, std::size_t length);
    std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t length) const;
    std::span<const std::uint8_t> AllBytes() const { return FBytes.Span(); }

    // Assigns the contents.
    void Assign(std::span<const std::uint8_t> bytes) { FBytes.Assign(bytes); }
    // Takes bytes as the contents, without copying them.
    void Assign(TByteBuffer&& bytes) { FBytes = std::move(bytes); }

private:
    TByteBuffer FBytes;
};

// The two kinds of image are distinct types so that a font can never be passed as a texture.
class TMemoryStreamFnt : public TMemoryStream {};
class TMemoryStreamTex : public TMemoryStream {};

// Little-endian IEEE 754 single-precision values, as the font layout stores them.
std::uint32_t ReadUint32LE(std::span<const std::uint8_t, 4> bytes);
void WriteUint32LE(std::span<std::uint8_t, 4> bytes, std::uint32_t value);
