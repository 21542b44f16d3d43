// The window's behaviour without a toolkit: the handlers, the rows, the keyboard rules and the
// error box's "." rule, driven through a view that records what the window would show.

#include "form_main.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Takes the place of a toolkit's window: output calls are stored for the tests to read, and
// ChooseFont is answered from Answers, which a test fills before it clicks.
class TRecordingView : public TFormMainView {
public:
    struct TChoice {
        std::string Dialog;
        std::string Offered;
    };

    std::optional<std::string> ChooseFont(std::string_view dialog, const std::string& lastPath) override
    {
        // Recorded before the answer is looked up, so a cancelled dialog still counts in Choices.
        Choices.push_back({std::string(dialog), lastPath});
        // An empty queue means cancel: a test that queues nothing has its dialogs cancelled, and
        // front() is not reached on an empty deque.
        if (Answers.empty())
            return std::nullopt;
        auto answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    // operator[] inserts an empty entry for an unknown name, so even a read leaves a trace that
    // count() finds in Texts.
    std::string Text(std::string_view component) override { return Texts[std::string(component)]; }
    void SetText(std::string_view component, const std::string& text) override { Texts[std::string(component)] = text; }
    void AppendLog(const std::string& line) override { Log.push_back(line); }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void ShowInformation(const std::string& text) override { Information.push_back(text); }
    void MoveFocus(bool forward) override { FocusMoves.push_back(forward ? "next" : "previous"); }
    bool AskYesNo(const std::string& text) override
    {
        // The question is kept and answered with No, so whatever asks it goes on as if the user
        // had declined.
        Questions.push_back(text);
        return false;
    }

    // Used up from the front, one entry for each dialog. A queued nullopt also means cancel, which
    // lets a cancel stand between two choices.
    std::deque<std::optional<std::string>> Answers;
    std::vector<TChoice> Choices;
    // Only the output boxes have text at the start. The boxes of the font rows are missing until
    // something touches them, which CancellingChangesNothing relies on.
    std::map<std::string, std::string> Texts{{"EditFileFntGenerate", DefaultFont},
                                             {"EditFileTexGenerate", DefaultTexture}};
    std::vector<std::string> Log;
    std::vector<std::string> Errors;
    std::vector<std::string> Information;
    std::vector<std::string> FocusMoves;
    std::vector<std::string> Questions;
};

// KeyRules recognises "error box" by this exact text. If the controller's wording changes, the
// Generate rows fail and show the new message instead.
const std::string NoNormalFont = "No normal font is loaded: open one before Generate.";

// Each test gets a new view and controller, with FormCreate run before its body and FormDestroy
// after it, so no loaded font, log line or queued answer carries over.
class FormMainController : public ::testing::Test {
protected:
    void SetUp() override { FController.FormCreate(); }
    void TearDown() override { FController.FormDestroy(); }

    void PairsIn(const TTempFolder& folder)
    {
        // The texture file is named after the name inside the font plus ".tex". The dialog is
        // answered with the .fnt path alone, so the two names must agree for the pair to load.
        WriteFontPair(folder, "normal.fnt", NormalFont, "normal_tex.tex", NormalTexture);
        WriteFontPair(folder, "kanji.fnt", KanjiFont, "kanji_tex.tex", KanjiTexture);
    }

    // Declared before FController, which is constructed with a reference to it: members are built
    // in this order and destroyed in reverse.
    TRecordingView FView;
    TFormMainController FController{FView};
    // Kept as members so that the expected log sizes and merged files are worked out from the same
    // bytes that PairsIn wrote.
    TBytes NormalFont = WithCoordinatesWithinTexture(MakeFont("normal_tex", 1, 15000));
    TBytes KanjiFont = MakeFont("kanji_tex", 2, 14700);
    TBytes NormalTexture = PatternBytes(NormalTextureSize, 3);
    TBytes KanjiTexture = PatternBytes(KanjiTextureSize, 4);
};

TEST_F(FormMainController, OpensBothRowsAndGenerates)
{
    TTempFolder fonts, output;
    PairsIn(fonts);
    // The order must match the clicks below, since each dialog takes the front entry whichever row
    // opened it.
    FView.Answers = {fonts.Path("normal.fnt"), fonts.Path("kanji.fnt")};
    FController.ButtonOpenNormalClick();
    FController.ButtonOpenKanjiClick();
    EXPECT_EQ(FView.Texts["EditFileFntNormal"], "normal.fnt");
    EXPECT_EQ(FView.Texts["EditFileTexNormal"], "normal_tex.tex");
    EXPECT_EQ(FView.Texts["EditFileFntKanji"], "kanji.fnt");
    EXPECT_EQ(FView.Texts["EditFileTexKanji"], "kanji_tex.tex");
    // The log is compared whole: the lines of the normal pair first, then those of the kanji pair,
    // in click order with nothing between them.
    auto expectedLog = LoadLogLines("normal.fnt", NormalFont.size(), "normal_tex.tex", NormalTexture.size());
    const auto kanjiLog = LoadLogLines("kanji.fnt", KanjiFont.size(), "kanji_tex.tex", KanjiTexture.size());
    expectedLog.insert(expectedLog.end(), kanjiLog.begin(), kanjiLog.end());
    EXPECT_EQ(FView.Log, expectedLog);

    // The output names are read when Generate runs.
    FView.Texts["EditFileFntGenerate"] = output.Path("m.fnt");
    FView.Texts["EditFileTexGenerate"] = output.Path("m.tex");
    FController.ButtonGenerateClick();
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(FView.Errors.empty()) << FView.Errors.front();
    EXPECT_EQ(FView.Information, std::vector<std::string>{"\rGenerate successful."});
    // Compared inside EXPECT_TRUE, so a mismatch is reported without the bytes. "m" is the stem
    // shared by both output names.
    EXPECT_TRUE(ReadFile(output.Path("m.fnt")) == ExpectedMergedFont(NormalFont, KanjiFont, "m"));
    EXPECT_TRUE(ReadFile(output.Path("m.tex")) == ExpectedMergedTexture(NormalTexture, KanjiTexture));

    // Each dialog offers the path chosen last through it.
    FController.ButtonOpenKanjiClick();
    // An ASSERT, because the indexes below need three entries: normal, kanji, kanji again. The
    // third dialog finds Answers empty and is cancelled, but its offered path is already recorded.
    ASSERT_EQ(FView.Choices.size(), 3u);
    EXPECT_EQ(FView.Choices[0].Dialog, "OpenDialogFileFntNormal");
    EXPECT_EQ(FView.Choices[0].Offered, "");
    EXPECT_EQ(FView.Choices[2].Dialog, "OpenDialogFileFntKanji");
    EXPECT_EQ(FView.Choices[2].Offered, fonts.Path("kanji.fnt"));
}

TEST_F(FormMainController, CancellingChangesNothing)
{
    FController.ButtonOpenNormalClick();
    FController.ButtonOpenKanjiClick();
    EXPECT_EQ(FView.Choices.size(), 2u);
    EXPECT_TRUE(FView.Log.empty());
    EXPECT_TRUE(FView.Errors.empty());
    // count() looks without inserting. Reading through operator[] would create the entries and
    // could not tell an untouched box from one set to "".
    EXPECT_EQ(FView.Texts.count("EditFileFntNormal") + FView.Texts.count("EditFileFntKanji"), 0u);
}

TEST_F(FormMainController, AFailureIsShownWithItsPeriodAndTheRowKeepsItsNames)
{
    TTempFolder fonts;
    PairsIn(fonts);
    // The font file exists but names a texture that was not written, so the load fails on
    // missing_tex.tex rather than on the chosen file.
    WriteFile(fonts.Path("broken.fnt"), MakeFont("missing_tex", 5, 15000));
    FView.Answers = {fonts.Path("normal.fnt"), fonts.Path("broken.fnt")};
    FController.ButtonOpenNormalClick();
    FController.ButtonOpenNormalClick();
    EXPECT_EQ(FView.Errors, std::vector<std::string>{"ファイル missing_tex.tex は開けません."});
    EXPECT_EQ(FView.Texts["EditFileFntNormal"], "normal.fnt");
    EXPECT_EQ(FView.Texts["EditFileTexNormal"], "normal_tex.tex");
    // Eight lines come from the pair that loaded and four from the attempt that failed part of the
    // way.
    EXPECT_EQ(FView.Log.size(), 8u + 4u);

    FController.ButtonGenerateClick();
    ASSERT_EQ(FView.Errors.size(), 2u);
    // The complaint is about the kanji font, not NoNormalFont, so the failed second open has left
    // the first normal font loaded.
    EXPECT_EQ(FView.Errors[1], "No kanji font is loaded: open one before Generate.");
    EXPECT_TRUE(FView.Information.empty());
}

// What a key press did: which dialog it opened, "error box" (Generate with nothing loaded),
// "next"/"previous" for a focus move, or "" for nothing; and whether the toolkit may go on with it.
struct TKeyRow {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* Case;
    const char* Focus;
    TKeyPress Press;
    const char* Does;
    // What KeyPressed must return: true for each row with an effect, and also for Esc, which shows
    // no effect here but still counts as used.
    bool Used;
};

// The same letter is tried on a button and in a text box: plain O opens a dialog from
// ButtonGenerate but is left for typing in EditFileTexGenerate, while Alt+O works from an output
// box too.
const TKeyRow KeyRows[] = {
    {"AltOInAnOutputBox", "EditFileFntGenerate", {TKey::Letter, 'O', true}, "OpenDialogFileFntNormal", true},
    {"AltLowerKInTheLog", "Memo1", {TKey::Letter, 'k', true}, "OpenDialogFileFntKanji", true},
    {"AltGOnAButton", "ButtonOpenNormal", {TKey::Letter, 'G', true}, "error box", true},
    {"AltXPressesNothing", "ButtonOpenNormal", {TKey::Letter, 'X', true}, "", false},
    {"KOnAButton", "ButtonOpenNormal", {TKey::Letter, 'K'}, "OpenDialogFileFntKanji", true},
    {"OOnAButton", "ButtonGenerate", {TKey::Letter, 'O'}, "OpenDialogFileFntNormal", true},
    {"GOnAButton", "ButtonOpenKanji", {TKey::Letter, 'G'}, "error box", true},
    {"XOnAButtonPressesNothing", "ButtonOpenKanji", {TKey::Letter, 'X'}, "", false},
    {"ShiftKOnAButtonPressesNothing", "ButtonOpenNormal", {TKey::Letter, 'K', false, true}, "", false},
    {"EnterOnAButton", "ButtonOpenKanji", {TKey::Enter}, "OpenDialogFileFntKanji", true},
    {"EnterOnGenerate", "ButtonGenerate", {TKey::Enter}, "error box", true},
    {"EnterInAnOutputBox", "EditFileFntGenerate", {TKey::Enter}, "", false},
    {"OInAnOutputBoxTypes", "EditFileTexGenerate", {TKey::Letter, 'O'}, "", false},
    {"EscOnAButton", "ButtonOpenNormal", {TKey::Escape}, "", true},
    {"EscInTheLog", "Memo1", {TKey::Escape}, "", true},
    {"EscOutsideTheComponents", "", {TKey::Escape}, "", true},
    {"RightOnAButton", "ButtonOpenNormal", {TKey::Right}, "next", true},
    {"DownOnAButton", "ButtonOpenKanji", {TKey::Down}, "next", true},
    {"LeftOnAButton", "ButtonOpenNormal", {TKey::Left}, "previous", true},
    {"UpOnAButton", "ButtonGenerate", {TKey::Up}, "previous", true},
    {"RightInAnOutputBox", "EditFileFntGenerate", {TKey::Right}, "", false},
};

// Nothing is loaded and no answer is queued, so a dialog that a key opens is cancelled at once and
// Generate ends in its error.
class KeyRules : public FormMainController, public ::testing::WithParamInterface<TKeyRow> {};

TEST_P(KeyRules, PressOrMoveAsTheDesignSays)
{
    const TKeyRow& row = GetParam();
    EXPECT_EQ(FController.KeyPressed(row.Focus, row.Press), row.Used);
    const std::string does = row.Does;
    std::string done;
    // Only the first effect found is named here; the EXPECT_LE below makes sure that no second one
    // is hidden behind it.
    if (!FView.Choices.empty())
        done = FView.Choices.front().Dialog;
    else if (!FView.Errors.empty())
        done = FView.Errors.front() == NoNormalFont ? "error box" : FView.Errors.front();
    else if (!FView.FocusMoves.empty())
        done = FView.FocusMoves.front();
    EXPECT_EQ(done, does);
    EXPECT_LE(FView.Choices.size() + FView.Errors.size() + FView.FocusMoves.size(), 1u);
    EXPECT_TRUE(FView.Log.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyRules, ::testing::ValuesIn(KeyRows),
                         [](const auto& row) { return std::string(row.param.Case); });

struct TPeriodRow {
    const char* Case;
    const char* Message;
    const char* Shown;
};

// The rule compares with '.', 0x2E: '-' (0x2D) and ')' (0x29) sort below it and get nothing, '/'
// (0x2F) sorts above it and gets a period. The last UTF-8 byte of ん is 0x93, which is above it
// only as an unsigned value.
const TPeriodRow PeriodRows[] = {
    {"Japanese", "ファイル a.tex は開けません", "ファイル a.tex は開けません."},
    {"Letter", "open one before Generate", "open one before Generate."},
    {"Digit", "at most 255", "at most 255."},
    {"ClosingParenthesis", "I/O エラー (32)", "I/O エラー (32)"},
    {"Period", "done.", "done."},
    {"HyphenSortsBelow", "a-", "a-"},
    {"SlashSortsAbove", "fonts/", "fonts/."},
    {"Empty", "", ""},
};

class ClosingPeriod : public ::testing::TestWithParam<TPeriodRow> {};

TEST_P(ClosingPeriod, WhenTheLastCharacterSortsAboveThePeriod)
{
    EXPECT_EQ(FormDesign::WithClosingPeriod(GetParam().Message), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(ErrorBox, ClosingPeriod, ::testing::ValuesIn(PeriodRows),
                         [](const auto& row) { return std::string(row.param.Case); });

} // namespace
