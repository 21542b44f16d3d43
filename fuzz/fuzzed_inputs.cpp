#include "fuzzed_inputs.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t ChunkBound = 4096;
constexpr std::size_t NearMinimum = 64;
constexpr std::size_t PieceBound = 16;

} // namespace

// Both targets start here.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Names are walked as multi-byte text; UTF-8 is the locale that the tools usually run in.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return 0;
}

void Broken(const char* invariant)
{
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}

void Check(bool holds, const char* invariant)
{
    if (!holds)
        Broken(invariant);
}

void MakeFileInto(FuzzedDataProvider& data, std::size_t minimum, std::size_t bound, TBytes& file)
{
    const int kind = data.ConsumeIntegralInRange(0, 2);
    std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, kind == 0 ? NearMinimum : bound);
    if (kind == 0)
        length = data.ConsumeBool() ? minimum - 1 - length : minimum + length;
    TBytes chunk = data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange<std::size_t>(0, ChunkBound));
    if (kind == 2) {
        file.assign(chunk.begin(), chunk.end());
        return;
    }
    if (chunk.empty() || length == 0) {
        file.assign(length, 0);
        return;
    }
    file.resize(length);
    // Doubling copies: a byte loop over megabytes would dominate each run. The copies never
    // overlap, and memcpy is much faster than memmove under AddressSanitizer.
    std::size_t filled = std::min(chunk.size(), length);
    std::memcpy(file.data(), chunk.data(), filled);
    while (filled < length) {
        const std::size_t step = std::min(filled, length - filled);
        std::memcpy(file.data() + filled, file.data(), step);
        filled += step;
    }
}

TBytes MakeFile(FuzzedDataProvider& data, std::size_t minimum, std::size_t bound)
{
    TBytes file;
    MakeFileInto(data, minimum, bound, file);
    return file;
}

std::string FuzzedText(FuzzedDataProvider& data, std::size_t bound)
{
    if (data.ConsumeBool())
        return data.ConsumeRandomLengthString(bound);
    const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, bound);
    const std::string piece = data.ConsumeRandomLengthString(PieceBound);
    std::string text;
    while (!piece.empty() && text.size() < length)
        text += piece;
    return text.substr(0, length);
}
