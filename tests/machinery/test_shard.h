#pragma once

// A test that loops over many cases (fault plans, kill points) runs as several ctest entries,
// each one shard of its cases, so that ctest spreads a long loop over the machine's cores.
// QUELLGARD_TEST_SHARD=I/N (1 <= I <= N) makes a run take the cases at index I-1, I-1+N,
// I-1+2N, ... of every such loop; without it a run takes every case. The entries are made by
// quellgard_shard_gtest() in tests/machinery/machinery.cmake.

#include <cstddef>
#include <string_view>

struct TTestShard {
    std::size_t Index = 0; // from 0
    std::size_t Count = 1;

    // Whether it takes the loop's case at index (counted from 0 in the loop's own order).
    bool Takes(std::size_t index) const;

    // For a loop inside an outer loop of outerCount cases that each cost a setup of their own
    // (the search for how many calls a run makes, say): the shards are dealt out over the outer
    // cases first, so that each sets up as few of them as it can, then over the inner cases.
    // Whether it takes any inner case of the outer case at outer (when not, that setup is
    // skipped), and whether it takes the inner case at inner.
    bool HasPartOf(std::size_t outer, std::size_t outerCount) const;
    bool Takes(std::size_t outer, std::size_t outerCount, std::size_t inner) const;
};

// The shard that a setting "I/N" names; throws std::invalid_argument when it is not I/N.
TTestShard TestShardOf(std::string_view setting);

// The same for this run's shard, from QUELLGARD_TEST_SHARD.
bool InTestShard(std::size_t index);
bool TestShardHasPartOf(std::size_t outer, std::size_t outerCount);
bool InTestShard(std::size_t outer, std::size_t outerCount, std::size_t inner);
