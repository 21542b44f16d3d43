#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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
    void Assign(std::vector<std::uint8_t> bytes) { FBytes = std::move(bytes); }

private:
    std::vector<std::uint8_t> FBytes;
};

// The two kinds of image are distinct types so that a font can never be passed as a texture.
class TMemoryStreamFnt : public TMemoryStream {};
class TMemoryStreamTex : public TMemoryStream {};

// Little-endian IEEE 754 single-precision values, as the font layout stores them.
std::uint32_t ReadUint32LE(std::span<const std::uint8_t, 4> bytes);
void WriteUint32LE(std::span<std::uint8_t, 4> bytes, std::uint32_t value);
