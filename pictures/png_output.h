#pragma once

#include "output_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace Platform {
class TPngWriter;
}

// PNG readers take pictures of at most this many pixels a side unless told otherwise (libpng's
// default), and so does the Windows encoder: no picture made here is larger.
inline constexpr std::size_t MaxPictureSide = 1000000;

// Throws TConvertError naming path when a picture of width x height pixels would be larger.
void CheckPictureSize(const std::string& path, std::size_t width, std::size_t height);

// A PNG picture encoded in one pass straight into an output's temporary file: rows go in as
// they are made, compressed bytes are appended as they come. Failures throw TConvertError: an
// encoder's naming path, the file's the write error.
class TPngOutput {
public:
    TPngOutput(TOutputFile& file, std::size_t width, std::size_t height, bool bgra, std::string path);
    ~TPngOutput();
    TPngOutput(const TPngOutput&) = delete;
    TPngOutput& operator=(const TPngOutput&) = delete;

    // The next whole rows of 8-bit pixels.
    void WriteRows(std::span<const std::uint8_t> rows);
    // After the last row: the picture's end written and the file flushed to the disk.
    void Finish();

private:
    TOutputFile& FFile;
    std::string FPath;
    std::unique_ptr<Platform::TPngWriter> FWriter;
};
