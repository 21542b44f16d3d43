#include "test_shard.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace {

const char* const ShardVariable = "QUELLGARD_TEST_SHARD";

struct TShard {
    std::size_t Index = 0; // from 0
    std::size_t Count = 1;
};

bool ParseCount(std::string_view text, std::size_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

TShard ShardOf(std::string_view setting)
{
    const std::size_t slash = setting.find('/');
    std::size_t number = 0;
    std::size_t count = 0;
    if (slash == std::string_view::npos || !ParseCount(setting.substr(0, slash), number) ||
        !ParseCount(setting.substr(slash + 1), count) || number < 1 || number > count)
        throw std::invalid_argument(std::string(ShardVariable) + " is \"" + std::string(setting) +
                                    "\", not I/N with 1 <= I <= N");
    return {number - 1, count};
}

TShard ShardOfThisRun()
{
    const char* setting = std::getenv(ShardVariable);
    return setting && *setting ? ShardOf(setting) : TShard{};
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

} // namespace

bool InTestShard(std::size_t index)
{
    static const TShard shard = ShardOfThisRun();
    Asked = true;
    return index % shard.Count == shard.Index;
}
