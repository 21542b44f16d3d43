#pragma once

#include "inspected_pair.h"

#include <string>

// The glyph table as CSV: a header line, then one line per entry with its eight coordinates (the
// shortest text that reads back to the same single-precision value; nan, inf, -inf), its first
// four bytes in hex and its cell in pixels (four empty fields when it has none).
std::string GlyphTableCsv(const TInspectedPair& pair);
