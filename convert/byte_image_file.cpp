/*
 * Reads a whole file into a fresh buffer and hands it to the image as the last step, so a failure
 * to open, size, allocate or read leaves the image's old contents in place.
 */
#include "byte_image_file.h"

#include "convert_error.h"
#include "platform.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

void LoadFromFile(TMemoryStream& image, const std::string& path, const std::string& shownName)
{
    Platform::TInputFile file(path);
    if (path.empty() || !file.IsOpen())
        throw ConvertError::FileOpen(shownName);
    const auto length = file.Size();
    if (!length)
        throw ConvertError::StreamRead();

    TByteBuffer bytes;
    try {
        // Where std::size_t has 32 bits, the cast below would otherwise cut 5 GiB down to 1 GiB.
        if (*length > std::numeric_limits<std::size_t>::max())
            throw std::length_error("file larger than memory");
        bytes = TByteBuffer(static_cast<std::size_t>(*length));
    } catch (const std::bad_alloc&) {
        throw ConvertError::OutOfMemory();
    } catch (const std::length_error&) {
        throw ConvertError::OutOfMemory();
    }
    if (!file.Read(bytes.Data(), bytes.Size()))
        throw ConvertError::StreamRead();
    image.Assign(std::move(bytes));
}
