#pragma once

// A test that loops over many cases (fault plans, kill points) runs as several ctest entries,
// each one shard of its cases, so that ctest spreads a long loop over the machine's cores.
// QUELLGARD_TEST_SHARD=I/N (1 <= I <= N) makes a run take the cases at index I-1, I-1+N,
// I-1+2N, ... of every such loop; without it a run takes every case. The entries are made by
// quellgard_shard_gtest() in tests/CMakeLists.txt.

#include <cstddef>

// Whether this run takes the loop's case at index (counted from 0 in the loop's own order).
// Throws std::invalid_argument when the variable is set but is not I/N.
bool InTestShard(std::size_t index);
