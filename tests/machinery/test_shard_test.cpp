// The shards of a long test's loops: every case in exactly one shard, the settings read as the
// ctest entries give them.

#include "test_shard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Up to 9 shards over up to 4 outer cases reaches both ways of dealing: whole outer cases to one
// shard, and several shards to one outer case.
constexpr std::size_t MostShards = 9;
constexpr std::size_t MostOuterCases = 4;
constexpr std::size_t InnerCases = 50;

TEST(TestShard, TakesEveryCaseInExactlyOneShard)
{
    for (std::size_t count = 1; count <= MostShards; ++count)
        for (std::size_t index = 0; index < InnerCases; ++index) {
            // No taker would mean a case that no shard runs, two a case run twice.
            std::size_t takers = 0;
            for (std::size_t shard = 0; shard < count; ++shard)
                takers += TTestShard{shard, count}.Takes(index) ? 1 : 0;
            EXPECT_EQ(takers, 1u) << "case " << index << " of " << count << " shards";
        }
}

TEST(TestShard, DealsTheOuterCasesOutFirstAndTakesEveryInnerCaseOnce)
{
    for (std::size_t count = 1; count <= MostShards; ++count)
        for (std::size_t outerCount = 1; outerCount <= MostOuterCases; ++outerCount) {
            SCOPED_TRACE(std::to_string(count) + " shards, " + std::to_string(outerCount) + " outer cases");
            for (std::size_t shard = 0; shard < count; ++shard) {
                std::size_t setups = 0;
                for (std::size_t outer = 0; outer < outerCount; ++outer)
                    setups += TTestShard{shard, count}.HasPartOf(outer, outerCount) ? 1 : 0;
                // With fewer shards than outer cases this is (outerCount - shard) / count rounded
                // up: for 4 outer cases and 3 shards, shard 0 sets up (4 + 2) / 3 = 2, cases 0 and
                // 3, and shard 1 only one. The subtraction cannot wrap, as shard < count <
                // outerCount there.
                EXPECT_EQ(setups, count >= outerCount ? 1 : (outerCount - shard + count - 1) / count)
                    << "setups of shard " << shard;
            }
            for (std::size_t outer = 0; outer < outerCount; ++outer)
                for (std::size_t inner = 0; inner < InnerCases; ++inner) {
                    std::size_t takers = 0;
                    for (std::size_t shard = 0; shard < count; ++shard) {
                        const TTestShard testShard{shard, count};
                        if (testShard.Takes(outer, outerCount, inner)) {
                            ++takers;
                            // A loop skips the setup where HasPartOf says no, so an inner case
                            // taken there would never run.
                            EXPECT_TRUE(testShard.HasPartOf(outer, outerCount));
                        }
                    }
                    EXPECT_EQ(takers, 1u) << "inner case " << inner << " of outer case " << outer;
                }
        }
}

TEST(TestShard, ReadsITheNumberFromOneAndNTheCount)
{
    const TTestShard shard = TestShardOf("3/8");
    EXPECT_EQ(shard.Index, 2u);
    EXPECT_EQ(shard.Count, 8u);
    // An index of 0 or above the count is refused just like text that is no number, a missing
    // slash or anything left over after the count.
    for (const char* wrong : {"", "3", "0/8", "9/8", "3/", "/8", "3/8x", "-1/8", "3 /8", "a/b"})
        EXPECT_THROW(TestShardOf(wrong), std::invalid_argument) << wrong;
}

} // namespace
