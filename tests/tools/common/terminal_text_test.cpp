#include "terminal_text.h"

#include "platform.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using namespace std::string_literals;

constexpr const char* ShiftJis = "ja_JP.SJIS";

struct TTerminalCase {
    const char* Label;
    // The C locale (LC_CTYPE) that the tool runs in.
    const char* Locale;
    std::string Text;
    std::string Shown;
};

void PrintTo(const TTerminalCase& terminalCase, std::ostream* out)
{
    *out << terminalCase.Label;
}

class TerminalText : public ::testing::TestWithParam<TTerminalCase> {
protected:
    void SetUp() override
    {
        FPrevious = std::setlocale(LC_CTYPE, nullptr);
        // Where names are UTF-8 (Windows) the locale has no say: the text is UTF-8 in every row
        // but those of another encoding.
        if constexpr (Platform::NamesAreUtf8) {
            if (GetParam().Locale == std::string(ShiftJis))
                GTEST_SKIP() << "text is UTF-8 whatever the locale";
            return;
        }
        if (!std::setlocale(LC_CTYPE, GetParam().Locale))
            GTEST_SKIP() << GetParam().Locale << " is not installed";
    }
    void TearDown() override { std::setlocale(LC_CTYPE, FPrevious.c_str()); }

private:
    std::string FPrevious;
};

TEST_P(TerminalText, ShowsControlCharactersEscapedAndPassesTheRest)
{
    EXPECT_EQ(::TerminalText(GetParam().Text), GetParam().Shown);
}

// In Shift_JIS "表" is 0x95 0x5C: its trail byte is a backslash, and trail bytes are never
// below 0x40. The locale comes from scripts/install-deps.sh (localedef).
const TTerminalCase TerminalCases[] = {
    {"PlainText", "C.UTF-8", "FileTex: normal_tex.tex", "FileTex: normal_tex.tex"},
    {"EscapeCarriageReturnAndBell", "C.UTF-8", "a\x1b[2J\rb\ac", R"(a\x1b[2J\x0db\x07c)"},
    {"TabLineBreakAndZero", "C.UTF-8", "\t\n\0"s, R"(\x09\x0a\x00)"},
    {"Delete", "C.UTF-8", "a\x7f", R"(a\x7f)"},
    {"C1ControlInUtf8", "C.UTF-8", "\xc2\x9b" "31m", R"(\xc2\x9b31m)"},
    {"NoBreakSpaceIsNoControl", "C.UTF-8", "\xc2\xa0", "\xc2\xa0"},
    {"Japanese", "C.UTF-8", "ファイル 表示.fnt は開けません", "ファイル 表示.fnt は開けません"},
    {"BackslashesStay", "C.UTF-8", R"(C:\fonts\x64.fnt)", R"(C:\fonts\x64.fnt)"},
    {"InvalidBytesStay", "C.UTF-8", "caf\xe9 \xe8/", "caf\xe9 \xe8/"},
    {"LoneC1ByteEscaped", "C.UTF-8", "\x9b" "2J", R"(\x9b2J)"},
    {"OverlongFormsAreNoCharacters", "C.UTF-8", "\xc1\xbf \xe0\x80\xa0", "\xc1\xbf \xe0" R"(\x80)" "\xa0"},
    {"CutOffCharacterNeverTakesTheControl", "C.UTF-8", "\xe8\x1b", "\xe8" R"(\x1b)"},
    {"ShiftJisTrailBackslashStays", ShiftJis, "\x95\x5c\x1b\x8e\xa6", "\x95\x5c" R"(\x1b)" "\x8e\xa6"},
    {"ShiftJisHalfWidthKana", ShiftJis, "\xb1\xb2", "\xb1\xb2"},
    {"ShiftJisLeadBeforeDelete", ShiftJis, "\x81\x7f", R"(\x81\x7f)"},
    {"CLocaleReadsUtf8", "C", "ファイル \xc2\x9b\x1b", R"(ファイル \xc2\x9b\x1b)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TerminalText, ::testing::ValuesIn(TerminalCases),
                         [](const ::testing::TestParamInfo<TTerminalCase>& testCase) { return testCase.param.Label; });

} // namespace
