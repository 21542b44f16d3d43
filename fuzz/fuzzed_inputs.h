#pragma once

// What both fuzz targets make from the fuzzer's bytes, how they report a broken invariant, and the
// locale they run in (LLVMFuzzerInitialize, defined here).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

// Ends the run with a crash that names the invariant.
[[noreturn]] void Broken(const char* invariant);
void Check(bool holds, const char* invariant);

// Where the input runs out, every choice falls to 0 or false, and those choices make pairs that
// Generate takes, so that even the shortest inputs reach the merges.

// A file is a chunk repeated to a chosen length: around the minimum that the length is checked
// against (by default the minimum itself) or anywhere up to bound; or the chunk as it stands.
// So the input stays small while lengths reach past every minimum.
TBytes MakeFile(FuzzedDataProvider& data, std::size_t minimum, std::size_t bound);
// The same into file, whose memory is used again: fresh megabytes would cost more in page
// faults than the run's own work.
void MakeFileInto(FuzzedDataProvider& data, std::size_t minimum, std::size_t bound, TBytes& file);

// Text taken as it stands, or a short piece repeated to a chosen length, so that lengths around
// the 255-byte limits need only a few input bytes.
std::string FuzzedText(FuzzedDataProvider& data, std::size_t bound);
