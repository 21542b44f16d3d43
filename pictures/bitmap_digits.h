#pragma once

// The digits that pictures label entries with, drawn from a built-in bitmap so that no system
// font is needed: each digit is DigitColumns x DigitRows dots, one row per element with the
// leftmost dot in the highest of DigitColumns bits.

#include <array>
#include <cstddef>
#include <cstdint>

namespace BitmapDigits {

inline constexpr std::size_t DigitColumns = 3;
inline constexpr std::size_t DigitRows = 5;
// Dots between two digits of a number.
inline constexpr std::size_t DigitGap = 1;

using TDigit = std::array<std::uint8_t, DigitRows>;

inline constexpr std::array<TDigit, 10> Digits = {{
    {0b111, 0b101, 0b101, 0b101, 0b111},
    {0b010, 0b110, 0b010, 0b010, 0b111},
    {0b111, 0b001, 0b111, 0b100, 0b111},
    {0b111, 0b001, 0b111, 0b001, 0b111},
    {0b101, 0b101, 0b111, 0b001, 0b001},
    {0b111, 0b100, 0b111, 0b001, 0b111},
    {0b111, 0b100, 0b111, 0b101, 0b111},
    {0b111, 0b001, 0b001, 0b001, 0b001},
    {0b111, 0b101, 0b111, 0b101, 0b111},
    {0b111, 0b101, 0b111, 0b001, 0b111},
}};

inline constexpr bool DotIsSet(const TDigit& digit, std::size_t column, std::size_t row)
{
    return (digit[row] >> (DigitColumns - 1 - column) & 1) != 0;
}

// Dots across a number of count digits.
inline constexpr std::size_t NumberColumns(std::size_t count)
{
    return count * DigitColumns + (count - 1) * DigitGap;
}

} // namespace BitmapDigits
