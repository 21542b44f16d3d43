#include "multibyte_text.h"

#include "platform.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Sets LC_CTYPE for one test and puts the previous one back; where names are always UTF-8
// (Windows), the C locale has no say and stays as it is.
class InLocale {
public:
    explicit InLocale(const char* name) : FPrevious(std::setlocale(LC_CTYPE, nullptr))
    {
        if constexpr (!Platform::NamesAreUtf8) {
            EXPECT_NE(std::setlocale(LC_CTYPE, name), nullptr) << name;
        }
    }
    ~InLocale() { std::setlocale(LC_CTYPE, FPrevious.c_str()); }

private:
    std::string FPrevious;
};

// The byte 0xA8 is the last byte of the UTF-8 character "表" (E8 A1 A8): taken as a delimiter
// only when the text is read byte by byte.
TEST(MultibyteText, NeverTakesPartOfACharacterForADelimiter)
{
    {
        InLocale utf8("C.UTF-8");
        EXPECT_EQ(LastDelimiter("\xA8", "表"), std::string::npos);
        EXPECT_EQ(LastDelimiter("/", "a/表/b"), 5u);
        EXPECT_EQ(LastDelimiter("/", "a/\xE8/b"), 3u) << "an invalid sequence counts byte by byte";
        EXPECT_EQ(LastDelimiter("/", "表"), std::string::npos);
    }
    InLocale bytes("C");
    EXPECT_EQ(LastDelimiter("\xA8", "表"), Platform::NamesAreUtf8 ? std::string::npos : 2u)
        << "byte by byte only where names are in the C locale's encoding";
}

// In Shift_JIS "表" is 0x95 0x5C and "示" 0x8E 0xA6: the trail byte of "表" is a backslash. The
// locale comes from scripts/install-deps.sh (localedef).
TEST(MultibyteText, StepsThroughShiftJisByCharacter)
{
    const char* const shiftJis = "ja_JP.SJIS";
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, shiftJis))
        GTEST_SKIP() << shiftJis << " is not installed";
    std::setlocale(LC_CTYPE, previous.c_str());

    InLocale sjis(shiftJis);
    const std::string folder = "\x95\x5C\x8E\xA6";
    EXPECT_EQ(LastDelimiter("\\", folder), std::string::npos);
    EXPECT_EQ(LastDelimiter("\\/", folder + "\\font.fnt"), 4u);
    EXPECT_EQ(LastDelimiter("\\", "a\\" + folder), 1u);
    EXPECT_EQ(LastCharacterStart(folder), 2u);
    EXPECT_EQ(LastCharacterStart("\x8E\xA6\x95\x5C"), 2u) << "the last character is 0x95 0x5C, not 0x5C";
}

TEST(MultibyteText, FindsTheStartOfTheLastCharacter)
{
    InLocale utf8("C.UTF-8");
    EXPECT_EQ(LastCharacterStart("ません"), 6u);
    EXPECT_EQ(LastCharacterStart("abc"), 2u);
    EXPECT_EQ(LastCharacterStart("a\xE3"), 1u);
    EXPECT_EQ(LastCharacterStart(""), std::string::npos);
}

} // namespace
