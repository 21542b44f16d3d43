/*
 * Turns rows of pixels into PNG bytes and appends them to an output file as the encoder hands them
 * over. The constructor checks the size and creates the encoder, then come the rows, then the
 * finish, and encoder errors become errors that name the picture's path.
 */
#include "png_output.h"

#include "convert_error.h"
#include "png_picture.h"

namespace {

template <typename TStep>
void Encoding(const std::string& path, TStep step)
{
    try {
        step();
    } catch (const Platform::TPngError& error) {
        // Only the encoder's own error type is translated; anything else thrown inside the step
        // passes through as it is.
        throw ConvertError::PictureNotMade(path, error.what());
    }
}

} // namespace

void CheckPictureSize(const std::string& path, std::size_t width, std::size_t height)
{
    if (width > MaxPictureSide || height > MaxPictureSide)
        throw ConvertError::PictureNotMade(path, std::to_string(width) + " x " + std::to_string(height) +
                                                     " pixels, more than the " + std::to_string(MaxPictureSide) +
                                                     " a side that a picture may have");
}

TPngOutput::TPngOutput(TOutputFile& file, std::size_t width, std::size_t height, bool bgra, std::string path)
    : FFile(file), FPath(std::move(path))
{
    CheckPictureSize(FPath, width, height);
    const Platform::TPngSink append = [this](std::span<const std::uint8_t> bytes) { FFile.Append(bytes); };
    Encoding(FPath, [&] { FWriter = std::make_unique<Platform::TPngWriter>(width, height, bgra, append); });
}

TPngOutput::~TPngOutput() = default;

void TPngOutput::WriteRows(std::span<const std::uint8_t> rows)
{
    Encoding(FPath, [&] { FWriter->WriteRows(rows); });
}

void TPngOutput::Finish()
{
    Encoding(FPath, [&] { FWriter->Finish(); });
    // The encoder must finish first, since its last bytes still go into the file.
    FFile.Finish();
}
