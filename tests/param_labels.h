#pragma once

#include <gtest/gtest.h>

#include <string>

// Table rows name their tests by their Label.
template <typename TCase>
std::string LabelOf(const ::testing::TestParamInfo<TCase>& testCase)
{
    return testCase.param.Label;
}
