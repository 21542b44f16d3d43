#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Leaves new bytes uninitialised instead of zeroing them: a load overwrites them all at once,
// and a 16 MiB texture need not be written twice.
template <typename T>
struct TUninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = TUninitialisedAllocator<U>;
    };
    template <typename U>
    void construct(U* place) noexcept
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... TArguments>
    void construct(U* place, TArguments&&... arguments)
    {
        ::new (static_cast<void*>(place)) U(std::forward<TArguments>(arguments)...);
    }
};

using TBytesBuffer = std::vector<std::uint8_t, TUninitialisedAllocator<std::uint8_t>>;

// One whole file held in memory.
class TMemoryStream {
public:
    // Releases the memory; the size becomes 0.
    void Clear();

    // Replaces the contents by every byte of the file at path. Failures are reported with
    // shownName, the name as the user knows it.
    void LoadFromFile(const std::string& path, const std::string& shownName);

    std::size_t Size() const { return FBytes.size(); }

    // Bounds-checked views of [offset, offset + length); a range outside the image throws
    // std::out_of_range, so no layout offset can ever reach past the end.
    std::span<std::uint8_t> Bytes(std::size_t offset, std::size_t length);
    std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t length) const;
    std::span<const std::uint8_t> AllBytes() const { return FBytes; }

    // Assigns the contents; used to build images without a file.
    void Assign(std::span<const std::uint8_t> bytes) { FBytes.assign(bytes.begin(), bytes.end()); }

private:
    TBytesBuffer FBytes;
};

// The two kinds of image are distinct types so that a font can never be passed as a texture.
class TMemoryStreamFnt : public TMemoryStream {};
class TMemoryStreamTex : public TMemoryStream {};

// Little-endian IEEE 754 single-precision values, as the font layout stores them.
std::uint32_t ReadUint32LE(std::span<const std::uint8_t, 4> bytes);
void WriteUint32LE(std::span<std::uint8_t, 4> bytes, std::uint32_t value);
