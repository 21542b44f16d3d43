/*
 * Decides which cases of a test's loops this process runs. The free functions at the end share one
 * shard, read from the environment on first use, and asking for it is noted; a gtest environment
 * fails the run at its end when a setting was given but no test asked.
 */
#include "test_shard.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

const char* const ShardVariable = "QUELLGARD_TEST_SHARD";

bool ParseCount(std::string_view text, std::size_t& value)
{
    // from_chars skips no blanks and takes no minus sign for an unsigned type; the end check turns
    // away a rest such as the x of "8x".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool Asked = false;

// A shard's entry whose tests never ask for their cases would take every case in every shard.
class TShardAskedCheck : public ::testing::Environment {
public:
    void TearDown() override
    {
        const char* setting = std::getenv(ShardVariable);
        if (setting && *setting && !Asked)
            ADD_FAILURE() << ShardVariable << " is " << setting << " but no test of this run asked which cases it takes";
    }
};

[[maybe_unused]] ::testing::Environment* const ShardAskedCheck =
    ::testing::AddGlobalTestEnvironment(new TShardAskedCheck);

const TTestShard& ThisRunsShard()
{
    static const TTestShard shard = [] {
        const char* setting = std::getenv(ShardVariable);
        return setting && *setting ? TestShardOf(setting) : TTestShard{};
    }();
    Asked = true;
    return shard;
}

} // namespace

bool TTestShard::Takes(std::size_t index) const
{
    return index % Count == Index;
}

bool TTestShard::HasPartOf(std::size_t outer, std::size_t outerCount) const
{
    // With 9 shards and 4 outer cases, shard 6 works on outer case 2 alone.
    return Count <= outerCount ? outer % Count == Index : Index % outerCount == outer;
}

bool TTestShard::Takes(std::size_t outer, std::size_t outerCount, std::size_t inner) const
{
    if (!HasPartOf(outer, outerCount))
        return false;
    if (Count <= outerCount)
        return true;
    // The shards that share this outer case, and this one's place among them.
    const std::size_t sharing = (Count - 1 - outer) / outerCount + 1;
    // With 9 shards and 4 outer cases, shards 0, 4 and 8 share outer case 0: sharing is 8 / 4 + 1
    // = 3, and shard 8, at place 2, takes inner cases 2, 5, 8 and so on.
    return inner % sharing == Index / outerCount;
}

TTestShard TestShardOf(std::string_view setting)
{
    const std::size_t slash = setting.find('/');
    std::size_t number = 0;
    std::size_t count = 0;
    // Without the npos check "3" would pass as 3/3, since npos + 1 wraps to 0. The range check
    // also rules out a Count of 0, which Takes divides by.
    if (slash == std::string_view::npos || !ParseCount(setting.substr(0, slash), number) ||
        !ParseCount(setting.substr(slash + 1), count) || number < 1 || number > count)
        throw std::invalid_argument(std::string(ShardVariable) + " is \"" + std::string(setting) +
                                    "\", not I/N with 1 <= I <= N");
    return {number - 1, count};
}

bool InTestShard(std::size_t index)
{
    return ThisRunsShard().Takes(index);
}

bool TestShardHasPartOf(std::size_t outer, std::size_t outerCount)
{
    return ThisRunsShard().HasPartOf(outer, outerCount);
}

bool InTestShard(std::size_t outer, std::size_t outerCount, std::size_t inner)
{
    return ThisRunsShard().Takes(outer, outerCount, inner);
}
