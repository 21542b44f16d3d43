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

TEST(MultibyteText, FindsTheStartOfTheLastCharacter)
{
    InLocale utf8("C.UTF-8");
    EXPECT_EQ(LastCharacterStart("ません"), 6u);
    EXPECT_EQ(LastCharacterStart("abc"), 2u);
    EXPECT_EQ(LastCharacterStart("a\xE3"), 1u);
    EXPECT_EQ(LastCharacterStart(""), std::string::npos);
}

} // namespace
