#pragma once

#include "inspected_pair.h"

#include <cstddef>
#include <vector>

enum class TEntryDifference { Pixels, CellInFirstOnly, CellInSecondOnly };

struct TDifferingEntry {
    std::size_t Entry;
    TEntryDifference Difference;
};

// The entries whose pixels, as the game draws them from each pair on its own geometry, differ:
// cells of different sizes, a pixel that differs or lies on one texture only, or a cell in one
// pair only. Entries with a cell in neither compare equal.
std::vector<TDifferingEntry> ComparePairs(const TInspectedPair& first, const TInspectedPair& second);
