// The window's scenarios, written once and run through each toolkit's driver: its settings, its
// components, its keyboard, and whole conversions through the open dialogs and the message boxes.

#include "form_main_driver.h"

#include "fixtures.h"
#include "packed_pairs.h"
#include "param_labels.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using FormDesign::TKind;
using FormDesign::TRect;

// Expected caption of the window, and also of the error boxes, which
// FailedOpenKeepsTheRowAndShowsTheError and TypedName compare with it. The information and warning
// boxes have Japanese titles of their own.
const std::string Title = "Quellgard Font Convertor Ver." + std::string(QuellgardVersion);
const std::string NoNormalFontText = "No normal font is loaded: open one before Generate.";
// Marks a row of AcceleratorRows whose key ends in an error box. It shares the Opens field with
// dialog names, so it must never equal one.
const std::string ErrorBox = "error box";

constexpr TTestKey Key(TTestKey::TName name)
{
    return {name};
}

// The capital names the key, not the character typed: Letter('O') without Alt adds a small "o" to
// an edit box, as the row OInAnOutputBoxTypes expects.
constexpr TTestKey Letter(char letter, bool alt = false)
{
    return {TTestKey::Letter, letter, alt};
}

// The enabled controls in the order Tab visits them, starting with the one that has the focus when
// the window first shows. The four disabled name boxes are part of the tab chain but are left out
// here, because the focus passes over them.
const std::vector<std::string> TabCycle = {"ButtonOpenNormal",    "ButtonOpenKanji", "EditFileFntGenerate",
                                           "EditFileTexGenerate", "ButtonGenerate",  "Memo1"};

// A row's Open button and the dialog that it shows.
struct TOpenButton {
    std::string Button;
    std::string Dialog;
};
const TOpenButton OpenNormal{"ButtonOpenNormal", "OpenDialogFileFntNormal"};
const TOpenButton OpenKanji{"ButtonOpenKanji", "OpenDialogFileFntKanji"};

// Base of all the suites here. The test framework builds a new object for every test, so each one
// has its own driver and its own copy of the fixture bytes, and nothing carries over between
// tests.
class FormMain : public ::testing::Test {
protected:
    // The window is created but not shown. Tests that need focus or keys call Show themselves; the
    // component table and the creation order are checked on the window as created.
    void SetUp() override { FDriver->Create(); }

    // Catches what a test did not check itself: a box or dialog that nobody expected, or an
    // expected one that never came. The driver is released last because both checks ask it.
    void TearDown() override
    {
        const auto unexpected = FDriver->Unexpected();
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(unexpected.empty()) << unexpected.front();
        EXPECT_TRUE(FDriver->AllAnswered());
        FDriver.reset();
    }

    TFormMainDriver& Driver() { return *FDriver; }

    void PairsIn(const TTempFolder& folder)
    {
        WriteFontPair(folder, "normal.fnt", NormalFont, "normal_tex.tex", NormalTexture);
        WriteFontPair(folder, "kanji.fnt", KanjiFont, "kanji_tex.tex", KanjiTexture);
    }

    // The answer has to be registered before the click, because the dialog opens and is answered
    // while Click runs.
    void Open(const TOpenButton& open, const std::string& path)
    {
        Driver().ThenChoose(open.Dialog, path);
        Driver().Click(open.Button);
    }

    // Only the font file names vary. The texture names come from inside the fonts, where MakeFont
    // put them, so they stay the same when a font file is renamed. The normal lines come first, so
    // a test must open the normal font before the kanji font.
    std::vector<std::string> BothLoaded(const std::string& normalFont = "normal.fnt",
                                        const std::string& kanjiFont = "kanji.fnt") const
    {
        auto lines = LoadLogLines(normalFont, NormalFont.size(), "normal_tex.tex", NormalTexture.size());
        const auto kanji = LoadLogLines(kanjiFont, KanjiFont.size(), "kanji_tex.tex", KanjiTexture.size());
        lines.insert(lines.end(), kanji.begin(), kanji.end());
        return lines;
    }

    // The box text begins with a line break, in whichever form the driver's toolkit reports it, so
    // it is asked for and not written out.
    std::string SuccessText() { return Driver().ShownLineBreak() + "Generate successful."; }

    std::unique_ptr<TFormMainDriver> FDriver = MakeFormMainDriver();
    // The pair made from these four fixtures must raise no finding in the checks before a merge:
    // the conversion tests expect the success box straight after Generate, and a question would
    // take its place.
    TBytes NormalFont = WithCoordinatesWithinTexture(MakeFont("normal_tex", 1, 15000));
    TBytes KanjiFont = MakeFont("kanji_tex", 2, 14700);
    TBytes NormalTexture = PatternBytes(NormalTextureSize, 3);
    TBytes KanjiTexture = PatternBytes(KanjiTextureSize, 4);
};

TEST_F(FormMain, WindowSettings)
{
    Driver().Show();
    const TWindowSeen window = Driver().Window();
    EXPECT_EQ(window.Title, Title);
    EXPECT_EQ(window.ClientArea.Left, 207);
    EXPECT_EQ(window.ClientArea.Top, 107);
    EXPECT_EQ(window.ClientArea.Width, 680);
    EXPECT_EQ(window.ClientArea.Height, 376);
    EXPECT_TRUE(window.FixedSize);
    EXPECT_TRUE(window.MinimiseButton);
    EXPECT_TRUE(window.MaximiseButton);
    EXPECT_EQ(window.FontFamily, "MS UI Gothic");
    EXPECT_EQ(window.FontPixelHeight, 12);
    EXPECT_TRUE(window.ButtonFaceBackground);
}

// One expected control. Text is the caption with its accelerator mark, so "Open&Kanji" says both
// what the button reads and that K presses it.
struct TComponentRow {
    const char* Name;
    TKind Kind;
    TRect Geometry;
    std::string Text;
    bool Enabled;
};

// Rows stand in creation order, the same order that CreationAndTabOrder expects. All geometry lies
// within the client area of 680 by 376: Memo1, for example, ends at 16 + 641 = 657 across and 136
// + 233 = 369 down.
const TComponentRow ComponentRows[] = {
    {"LabelFileNormal", TKind::Label, {8, 8, 59, 12}, "FontNormal", true},
    {"LabelFileKanji", TKind::Label, {8, 40, 48, 12}, "FontKanji", true},
    {"LabelFileGenerate", TKind::Label, {8, 72, 69, 12}, "FontGenerate", true},
    {"EditFileFntNormal", TKind::EditBox, {88, 8, 249, 20}, "", false},
    {"EditFileFntKanji", TKind::EditBox, {88, 40, 249, 20}, "", false},
    {"EditFileFntGenerate", TKind::EditBox, {88, 72, 249, 20}, DefaultFont, true},
    {"ButtonGenerate", TKind::Button, {600, 96, 75, 25}, "&Generate", true},
    {"EditFileTexNormal", TKind::EditBox, {344, 8, 249, 20}, "", false},
    {"EditFileTexKanji", TKind::EditBox, {344, 40, 249, 20}, "", false},
    {"EditFileTexGenerate", TKind::EditBox, {344, 72, 249, 20}, DefaultTexture, true},
    {"ButtonOpenNormal", TKind::Button, {600, 8, 75, 25}, "&OpenNormal", true},
    {"ButtonOpenKanji", TKind::Button, {600, 40, 75, 25}, "Open&Kanji", true},
    {"Memo1", TKind::Memo, {16, 136, 641, 233}, "", true},
};

// The test framework finds this by argument-dependent lookup, so it must stay in the namespace of
// TComponentRow. Without it a failure would print the raw bytes of the row.
void PrintTo(const TComponentRow& row, std::ostream* out)
{
    *out << row.Name;
}

class ComponentTable : public FormMain, public ::testing::WithParamInterface<TComponentRow> {};

// Runs once per row, on a window that has been created but not shown, so the controls must have
// their places and texts by then.
TEST_P(ComponentTable, Matches)
{
    const TComponentRow& row = GetParam();
    const TComponentSeen seen = Driver().Component(row.Name);
    EXPECT_EQ(seen.Kind, row.Kind);
    EXPECT_EQ(seen.Geometry.Left, row.Geometry.Left);
    EXPECT_EQ(seen.Geometry.Top, row.Geometry.Top);
    // A label's size is not compared with the design, only its position; what counts is that the
    // caption fits.
    if (row.Kind == TKind::Label) {
        EXPECT_TRUE(seen.CaptionFits) << "the caption is not cut off";
    } else {
        EXPECT_EQ(seen.Geometry.Width, row.Geometry.Width);
        EXPECT_EQ(seen.Geometry.Height, row.Geometry.Height);
    }
    EXPECT_EQ(seen.Text, row.Text);
    EXPECT_EQ(seen.Enabled, row.Enabled);
    EXPECT_TRUE(seen.WindowFont);
    // 1 << 30 is 1,073,741,824 characters, in effect no limit, so that a long path is not cut off
    // when it is typed or set.
    if (row.Kind == TKind::EditBox) {
        EXPECT_GE(seen.TextLimit, std::size_t{1} << 30);
    }
}

// The test framework accepts only letters, digits and underscores in these names, and they must be
// unique; component names meet both rules.
INSTANTIATE_TEST_SUITE_P(Components, ComponentTable, ::testing::ValuesIn(ComponentRows),
                         [](const auto& row) { return std::string(row.param.Name); });

// The two orders differ on purpose: controls are created in one order and visited by Tab in
// another. The chain lists ten controls, including the four disabled boxes; without those it is
// TabCycle.
TEST_F(FormMain, CreationAndTabOrder)
{
    EXPECT_EQ(Driver().CreatedControls(),
              (std::vector<std::string>{"LabelFileNormal", "LabelFileKanji", "LabelFileGenerate", "EditFileFntNormal",
                                        "EditFileFntKanji", "EditFileFntGenerate", "ButtonGenerate",
                                        "EditFileTexNormal", "EditFileTexKanji", "EditFileTexGenerate",
                                        "ButtonOpenNormal", "ButtonOpenKanji", "Memo1"}));
    EXPECT_EQ(Driver().TabChain(),
              (std::vector<std::string>{"ButtonOpenNormal", "ButtonOpenKanji", "EditFileFntGenerate",
                                        "EditFileTexGenerate", "ButtonGenerate", "EditFileFntNormal",
                                        "EditFileTexNormal", "EditFileFntKanji", "EditFileTexKanji", "Memo1"}));
}

TEST_F(FormMain, FocusStartsOnOpenNormalAndTabCycles)
{
    Driver().Show();
    ASSERT_EQ(Driver().FocusName(), "ButtonOpenNormal");
    // The focus starts at index 0, so step 1 expects index 1, and step 6 expects 6 % 6 = 0, the
    // first button again.
    for (std::size_t step = 1; step <= TabCycle.size(); ++step) {
        Driver().Press(Key(TTestKey::Tab));
        EXPECT_EQ(Driver().FocusName(), TabCycle[step % TabCycle.size()]) << "Tab " << step;
    }
    // Goes back from index 0: step 6 expects index 5, Memo1, which proves the wrap backwards, and
    // step 1 ends on index 0.
    for (std::size_t step = TabCycle.size(); step > 0; --step) {
        // The fields are the key, no letter, no Alt, and Shift held.
        Driver().Press({TTestKey::Tab, 0, false, true});
        EXPECT_EQ(Driver().FocusName(), TabCycle[step - 1]) << "Shift+Tab " << step;
    }
}

TEST_F(FormMain, TabSelectsAnOutputNameAndAClickDoesNot)
{
    Driver().Show();
    Driver().ClickInto("EditFileTexGenerate");
    EXPECT_EQ(Driver().FocusName(), "EditFileTexGenerate");
    const auto clicked = Driver().Selection("EditFileTexGenerate");
    // Equal ends mean a bare caret with nothing selected.
    EXPECT_EQ(clicked.first, clicked.second);

    // Puts the focus just before the font name in the tab order, so that the next two Tabs enter
    // the two output names one after the other.
    Driver().Focus("ButtonOpenKanji");
    Driver().Press(Key(TTestKey::Tab));
    ASSERT_EQ(Driver().FocusName(), "EditFileFntGenerate");
    EXPECT_EQ(Driver().Selection("EditFileFntGenerate"), std::make_pair(std::size_t{0}, DefaultFont.size()));
    Driver().Press(Key(TTestKey::Tab));
    ASSERT_EQ(Driver().FocusName(), "EditFileTexGenerate");
    EXPECT_EQ(Driver().Selection("EditFileTexGenerate"), std::make_pair(std::size_t{0}, DefaultTexture.size()));
}

// A key press and its one expected outcome, which also decides what answer the test registers
// beforehand.
struct TAcceleratorRow {
    const char* Case;
    const char* Focus;
    TTestKey Key;
    std::string Opens; // a dialog's name, the error box, or "" when the key types
};

// With Alt a letter presses its button from any of the controls tried; without Alt it does so only
// while a button has the focus, and in an edit box it types. No font is loaded in these tests, so
// every way of pressing Generate ends in the error box.
const TAcceleratorRow AcceleratorRows[] = {
    {"AltOInAnOutputBox", "EditFileFntGenerate", Letter('O', true), "OpenDialogFileFntNormal"},
    {"AltKInTheLog", "Memo1", Letter('K', true), "OpenDialogFileFntKanji"},
    {"AltGOnAButton", "ButtonOpenNormal", Letter('G', true), ErrorBox},
    {"AltOInTheTextureNameBox", "EditFileTexGenerate", Letter('O', true), "OpenDialogFileFntNormal"},
    {"KOnAButton", "ButtonOpenNormal", Letter('K'), "OpenDialogFileFntKanji"},
    {"OOnAButton", "ButtonGenerate", Letter('O'), "OpenDialogFileFntNormal"},
    {"GOnAButton", "ButtonOpenKanji", Letter('G'), ErrorBox},
    {"EnterOnAButton", "ButtonOpenKanji", Key(TTestKey::Enter), "OpenDialogFileFntKanji"},
    {"EnterOnGenerate", "ButtonGenerate", Key(TTestKey::Enter), ErrorBox},
    {"SpaceOnAButton", "ButtonOpenNormal", Key(TTestKey::Space), "OpenDialogFileFntNormal"},
    {"OInAnOutputBoxTypes", "EditFileTexGenerate", Letter('O'), ""},
};

void PrintTo(const TAcceleratorRow& row, std::ostream* out)
{
    *out << row.Case;
}

class AcceleratorKeys : public FormMain, public ::testing::WithParamInterface<TAcceleratorRow> {};

TEST_P(AcceleratorKeys, PressTheirButton)
{
    const TAcceleratorRow& row = GetParam();
    Driver().Show();
    Driver().Focus(row.Focus);
    // Matters to the row that types: the "o" must land behind the default name, not at the start
    // or over a selection. It comes after Focus and must leave the focus where the row put it.
    Driver().PutCaretAtEnd("EditFileTexGenerate");
    // Filled in while Press runs, so it has to outlive that call.
    TBoxSeen box;
    if (row.Opens == ErrorBox)
        Driver().ThenReadBox(box);
    else if (!row.Opens.empty())
        Driver().ThenCancel(row.Opens);

    Driver().Press(row.Key);
    // Fails when the key did not bring up the box or dialog registered above, before its text is
    // compared.
    EXPECT_TRUE(Driver().AllAnswered());
    if (row.Opens == ErrorBox) {
        EXPECT_EQ(box.Text, NoNormalFontText);
    }
    if (row.Opens.empty()) {
        EXPECT_EQ(Driver().Text("EditFileTexGenerate"), DefaultTexture + "o");
    }
    // Neither a cancelled dialog nor a refused Generate writes to the log.
    EXPECT_TRUE(Driver().LogLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, AcceleratorKeys, ::testing::ValuesIn(AcceleratorRows),
                         [](const auto& row) { return std::string(row.param.Case); });

TEST_F(FormMain, EnterAndEscapeDoNothingOffAButton)
{
    Driver().Show();
    // Both Enter keys are tried because a toolkit may report them as different keys. Nothing is
    // registered to answer a box, so one that opened would fail the test in TearDown.
    for (const char* name : {"EditFileFntGenerate", "EditFileTexGenerate", "Memo1"}) {
        Driver().Focus(name);
        Driver().Press(Key(TTestKey::Enter));
        Driver().Press(Key(TTestKey::KeypadEnter));
        Driver().Press(Key(TTestKey::Escape));
        EXPECT_EQ(Driver().FocusName(), name);
    }
    // Escape on a button is tried apart, since a dialog-like window could take it as a request to
    // close.
    Driver().Focus("ButtonOpenNormal");
    Driver().Press(Key(TTestKey::Escape));
    EXPECT_TRUE(Driver().IsShown());
    EXPECT_EQ(Driver().Text("EditFileFntGenerate"), DefaultFont);
    EXPECT_TRUE(Driver().LogLines().empty());
}

struct TCursorRow {
    const char* Case;
    const char* From;
    TTestKey::TName Key;
    const char* To;
};

// Right and Down go forward through TabCycle, Left and Up go back, and both skip the disabled
// boxes: from ButtonGenerate at index 4, Right reaches Memo1 at index 5. Left from index 0 wraps
// to index 5.
const TCursorRow CursorRows[] = {
    {"Right", "ButtonOpenNormal", TTestKey::Right, "ButtonOpenKanji"},
    {"Down", "ButtonOpenKanji", TTestKey::Down, "EditFileFntGenerate"},
    {"LeftWraps", "ButtonOpenNormal", TTestKey::Left, "Memo1"},
    {"Up", "ButtonGenerate", TTestKey::Up, "EditFileTexGenerate"},
    {"RightPastTheDisabledBoxes", "ButtonGenerate", TTestKey::Right, "Memo1"},
};

void PrintTo(const TCursorRow& row, std::ostream* out)
{
    *out << row.Case;
}

class CursorKeys : public FormMain, public ::testing::WithParamInterface<TCursorRow> {};

TEST_P(CursorKeys, OnAButtonMoveTheFocus)
{
    Driver().Show();
    Driver().Focus(GetParam().From);
    Driver().Press(Key(GetParam().Key));
    const std::string focus = Driver().FocusName();
    ASSERT_EQ(focus, GetParam().To);
    // An output name is entered from the keyboard, as with Tab: its text is selected.
    if (focus.starts_with("EditFile")) {
        EXPECT_EQ(Driver().Selection(focus), std::make_pair(std::size_t{0}, Driver().Text(focus).size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, CursorKeys, ::testing::ValuesIn(CursorRows),
                         [](const auto& row) { return std::string(row.param.Case); });

TEST_F(FormMain, LogViewIsReadOnlyAndFollowsItsLastLine)
{
    TTempFolder fonts;
    PairsIn(fonts);
    Driver().Show();
    // Loading the same pair again appends to the log and does not replace it, which gives enough
    // lines to check the scrolling.
    for (int load = 0; load < 4; ++load)
        Open(OpenNormal, fonts.Path("normal.fnt"));
    // A full load writes eight lines, and 4 x 8 = 32.
    EXPECT_EQ(Driver().LogLines().size(), 32u);
    EXPECT_TRUE(Driver().LogScrolledToItsEnd());

    Driver().Focus("Memo1");
    // The log is compared as a whole before and after the keys, so a typed letter, a new line or a
    // deletion would show.
    const auto before = Driver().LogLines();
    Driver().Press(Key(TTestKey::Enter));
    Driver().Press(Letter('A'));
    Driver().Press(Key(TTestKey::Backspace));
    EXPECT_EQ(Driver().LogLines(), before);
    Driver().SelectAll("Memo1");
    EXPECT_GT(Driver().Selection("Memo1").second, Driver().Selection("Memo1").first) << "the log is selectable";
    // Tab must leave the log and not be typed into it; from the last control it wraps to the
    // first.
    Driver().Press(Key(TTestKey::Tab));
    EXPECT_EQ(Driver().FocusName(), "ButtonOpenNormal");
}

// The names of a whole conversion: the fonts' folder and files, and the outputs' folder and files.
// The texture files keep names that a code page holds, as their field must.
struct TConversionRow {
    const char* Case;
    const char* Folder; // under the temporary folders: "" or a subfolder
    const char* NormalFont;
    const char* KanjiFont;
    const char* OutputFont;
    const char* OutputTexture;
};

const TConversionRow ConversionRows[] = {
    {"PlainNames", "", "normal.fnt", "kanji.fnt", "merged.fnt", "merged.tex"},
    {"JapaneseFolderAndFontNames", "表示", "通常.fnt", "漢字.fnt", "結合.fnt", "merged.tex"},
};

void PrintTo(const TConversionRow& row, std::ostream* out)
{
    *out << row.Case;
}

class WholeConversion : public FormMain, public ::testing::WithParamInterface<TConversionRow> {};

TEST_P(WholeConversion, ThroughTheWindow)
{
    const TConversionRow& row = GetParam();
    TTempFolder fontsRoot, outputRoot;
    // Ends in a delimiter unless it is empty, because the file names below are simply appended to
    // the paths made from it.
    const std::string folder = *row.Folder ? std::string(row.Folder) + Platform::PreferredDelimiter : "";
    const std::string fonts = fontsRoot.Path(folder);
    const std::string output = outputRoot.Path(folder);
    MakeFolder(fonts);
    MakeFolder(output);
    WriteFile(fonts + row.NormalFont, NormalFont);
    WriteFile(fonts + "normal_tex.tex", NormalTexture);
    WriteFile(fonts + row.KanjiFont, KanjiFont);
    WriteFile(fonts + "kanji_tex.tex", KanjiTexture);
    Driver().Show();
    Open(OpenNormal, fonts + row.NormalFont);
    Open(OpenKanji, fonts + row.KanjiFont);
    EXPECT_EQ(Driver().Text("EditFileFntNormal"), row.NormalFont);
    EXPECT_EQ(Driver().Text("EditFileTexNormal"), "normal_tex.tex");
    EXPECT_EQ(Driver().Text("EditFileFntKanji"), row.KanjiFont);
    EXPECT_EQ(Driver().Text("EditFileTexKanji"), "kanji_tex.tex");
    // Kept for the second comparison further down, after Generate, which must add nothing to the
    // log.
    const auto expectedLog = BothLoaded(row.NormalFont, row.KanjiFont);
    EXPECT_EQ(Driver().LogLines(), expectedLog);

    Driver().SetText("EditFileFntGenerate", output + row.OutputFont);
    Driver().SetText("EditFileTexGenerate", output + row.OutputTexture);
    TBoxSeen box;
    // Escape closes this box although it has only one button; the second run below uses Enter, so
    // both keys are covered.
    Driver().ThenReadBox(box, TTestKey::Escape);
    Driver().Click("ButtonGenerate");
    ASSERT_TRUE(Driver().AllAnswered());

    EXPECT_EQ(box.Title, "情報");
    EXPECT_EQ(box.Text, SuccessText());
    EXPECT_EQ(box.Icon, TBoxIcon::Information);
    EXPECT_EQ(box.Buttons, 1);
    // The success box stands on its own in the middle of the screen, unlike the error box and the
    // question, which the window owns.
    EXPECT_FALSE(box.OwnedByWindow);
    EXPECT_TRUE(box.CentredOnScreen);
    // The merged font refers to its texture by name without the extension: for merged.tex the stem
    // is "merged".
    const std::string textureStem = std::filesystem::path(row.OutputTexture).stem().string();
    EXPECT_TRUE(ReadFile(output + row.OutputFont) == ExpectedMergedFont(NormalFont, KanjiFont, textureStem));
    EXPECT_TRUE(ReadFile(output + row.OutputTexture) == ExpectedMergedTexture(NormalTexture, KanjiTexture));
    EXPECT_EQ(Driver().LogLines(), expectedLog);

    // Generate again, from the keyboard, without loading anything.
    Driver().Focus("EditFileFntGenerate");
    // Cleared so that the text left from the first run cannot pass for that of the second box.
    box = {};
    Driver().ThenReadBox(box, TTestKey::Enter);
    Driver().Press(Letter('G', true));
    ASSERT_TRUE(Driver().AllAnswered());
    EXPECT_EQ(box.Text, SuccessText());
    // Whether the window becomes active again after an unowned box closes is checked only for
    // drivers that say they support it.
    if (Driver().TakesActivationBack()) {
        EXPECT_TRUE(Driver().IsActive());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, WholeConversion, ::testing::ValuesIn(ConversionRows),
                         [](const auto& row) { return std::string(row.param.Case); });

// The question that Generate asks about the findings of the checks before a merge.
std::string GenerateAnyway(const std::vector<TFinding>& findings)
{
    std::string question = "The merged font would be wrong in the game:\n\n";
    for (const TFinding& finding : findings)
        question += "- " + finding.Text + "\n";
    return question + "\nGenerate anyway?";
}

// Each parameter is a change to a packed pair together with the findings it should cause, which
// may be none.
class GenerateChecks : public FormMain, public ::testing::WithParamInterface<TPairMutation> {};

// A pair with findings is written only when the user answers Yes; No (the default button, and
// Esc) leaves every file, the log and the loaded pairs as they were.
TEST_P(GenerateChecks, AskBeforeAPairWithFindingsIsWritten)
{
    TTempFolder fonts, output;
    // Built anew for each test, so changes never add up. The changed bytes are also what the
    // expected outputs are computed from at the end.
    TPackedPairs pairs = MakePackedPairs();
    GetParam().Apply(pairs);
    const auto [normal, kanji] = WritePackedPairs(fonts, pairs);
    Driver().Show();
    Open(OpenNormal, fonts.Path(normal));
    Open(OpenKanji, fonts.Path(kanji));
    Driver().SetText("EditFileFntGenerate", output.Path("m.fnt"));
    Driver().SetText("EditFileTexGenerate", output.Path("m.tex"));
    // Taken after both loads, so any line that a refused Generate adds would show as a difference.
    const auto log = Driver().LogLines();

    // Filled in when the box is answered, during the Click below: it must outlive this block.
    TBoxSeen answeredYes;
    // A change without findings skips all this: Generate must then go straight to the success box,
    // and a question would fail as unexpected.
    if (!GetParam().Findings.empty()) {
        // Asks twice without reloading, which also shows that a refusal leaves the loaded pairs
        // ready for the next Generate.
        for (const TQuestionAnswer no : {TQuestionAnswer::Enter, TQuestionAnswer::Escape}) {
            TBoxSeen question;
            Driver().ThenAnswerQuestion(question, no);
            Driver().Click("ButtonGenerate");
            ASSERT_TRUE(Driver().AllAnswered());
            EXPECT_EQ(question.Title, "警告");
            EXPECT_EQ(question.Text, GenerateAnyway(GetParam().Findings));
            EXPECT_EQ(question.Icon, TBoxIcon::Warning);
            EXPECT_EQ(question.Buttons, 2);
            EXPECT_TRUE(question.OwnedByWindow);
            // The folder started empty, so this also rules out temporary files left behind.
            EXPECT_EQ(output.Entries(), std::vector<std::string>{}) << "nothing written";
            EXPECT_EQ(Driver().LogLines(), log);
        }
        Driver().ThenAnswerQuestion(answeredYes, TQuestionAnswer::Yes);
    }
    TBoxSeen success;
    // With findings, one click brings two boxes, the question and then the success box, so the
    // answers are registered in that order.
    Driver().ThenReadBox(success);
    Driver().Click("ButtonGenerate");
    ASSERT_TRUE(Driver().AllAnswered());
    if (!GetParam().Findings.empty()) {
        // Can be compared only now, because the box was read during the click.
        EXPECT_EQ(answeredYes.Text, GenerateAnyway(GetParam().Findings));
    }
    EXPECT_EQ(success.Text, SuccessText());
    // After Yes the pair is merged exactly as it was loaded; the findings are not corrected on the
    // way.
    EXPECT_TRUE(ReadFile(output.Path("m.fnt")) == ExpectedMergedFont(pairs.NormalFont, pairs.KanjiFont, "m"));
    EXPECT_TRUE(ReadFile(output.Path("m.tex")) == ExpectedMergedTexture(pairs.NormalTexture, pairs.KanjiTexture));
}

INSTANTIATE_TEST_SUITE_P(PackedPairs, GenerateChecks, ::testing::ValuesIn(PackedPairMutations), LabelOf<TPairMutation>);

TEST_F(FormMain, RelativeOutputNamesGoBesideTheProgram)
{
    TTempFolder fonts;
    PairsIn(fonts);
    Driver().Show();
    // The outputs land in the program's own folder, so a random stem keeps them apart from files
    // already there and from other runs.
    const std::string stem = "form-main-test-" + std::to_string(std::random_device{}());
    const std::string folder = Platform::ProgramFolder();
    const std::string font = folder + stem + ".fnt";
    const std::string texture = folder + stem + ".tex";
    Open(OpenNormal, fonts.Path("normal.fnt"));
    Open(OpenKanji, fonts.Path("kanji.fnt"));
    Driver().SetText("EditFileFntGenerate", stem + ".fnt");
    Driver().SetText("EditFileTexGenerate", stem + ".tex");
    TBoxSeen box;
    Driver().ThenReadBox(box);
    Driver().Click("ButtonGenerate");

    // The results are gathered first and checked only after both files are removed, so a failure
    // leaves nothing beside the program. The reads depend on written, so a missing file is not
    // opened.
    const bool written = std::filesystem::exists(FileSystemPath(font)) && std::filesystem::exists(FileSystemPath(texture));
    const bool exact = written && ReadFile(font) == ExpectedMergedFont(NormalFont, KanjiFont, stem);
    std::filesystem::remove(FileSystemPath(font));
    std::filesystem::remove(FileSystemPath(texture));
    EXPECT_EQ(box.Text, SuccessText());
    EXPECT_TRUE(written);
    EXPECT_TRUE(exact);
}

// An append-only old font may be written but not replaced: the texture, replaced first, is put
// back, the error box says which output failed, and the next Generate works.
TEST_F(FormMain, FailedReplacementKeepsTheOldPairAndTheWindowCarriesOn)
{
    TTempFolder fonts, output;
    PairsIn(fonts);
    // 64 equal bytes cannot be mistaken for a merged font or texture, so the comparisons below
    // tell old from new.
    const TBytes old(64, 0xEE);
    WriteFile(output.Path("merged.fnt"), old);
    WriteFile(output.Path("merged.tex"), old);
    // The path is quoted for the shell, so it may hold spaces. Errors are silenced because a
    // failure here only means that the test is skipped.
    const std::string appendOnly = "chattr +a '" + output.Path("merged.fnt") + "' 2>/dev/null";
#ifdef _WIN32
    GTEST_SKIP() << "append-only files are made with chattr";
#endif
    if (std::system(appendOnly.c_str()) != 0)
        GTEST_SKIP() << "chattr +a needs root and a file system that has it";
    Driver().Show();
    Open(OpenNormal, fonts.Path("normal.fnt"));
    Open(OpenKanji, fonts.Path("kanji.fnt"));
    Driver().SetText("EditFileFntGenerate", output.Path("merged.fnt"));
    Driver().SetText("EditFileTexGenerate", output.Path("merged.tex"));

    TBoxSeen error;
    Driver().ThenReadBox(error);
    Driver().Click("ButtonGenerate");
    ASSERT_TRUE(Driver().AllAnswered());
    // Must come before the second Generate, which has to replace this file, and before the
    // temporary folder is cleaned up, because an append-only file cannot be deleted.
    EXPECT_EQ(std::system(("chattr -a '" + output.Path("merged.fnt") + "'").c_str()), 0);
    EXPECT_EQ(error.Icon, TBoxIcon::Error);
    EXPECT_EQ(error.Text, "ファイル " + output.Path("merged.fnt") + " を作成できません.");
    EXPECT_TRUE(ReadFile(output.Path("merged.fnt")) == old);
    EXPECT_TRUE(ReadFile(output.Path("merged.tex")) == old);
    // Both old files and nothing else: no working file of the failed attempt stays in the folder.
    EXPECT_EQ(output.Entries(), (std::vector<std::string>{"merged.fnt", "merged.tex"}));

    // Nothing is opened again, so success here shows that the failed write kept the loaded pairs
    // and the output names.
    TBoxSeen success;
    Driver().ThenReadBox(success);
    Driver().Click("ButtonGenerate");
    ASSERT_TRUE(Driver().AllAnswered());
    EXPECT_EQ(success.Title, "情報");
    EXPECT_TRUE(ReadFile(output.Path("merged.fnt")) == ExpectedMergedFont(NormalFont, KanjiFont, "merged"));
}

TEST_F(FormMain, FailedOpenKeepsTheRowAndShowsTheError)
{
    TTempFolder fonts;
    PairsIn(fonts);
    // The font itself can be read, but it names a texture that is never written, so the load fails
    // halfway and not at its start.
    WriteFile(fonts.Path("broken.fnt"), MakeFont("missing_tex", 5, 15000));
    Driver().Show();
    Open(OpenNormal, fonts.Path("normal.fnt"));

    TBoxSeen box;
    // One click meets both: first the dialog, then the error box that the chosen file causes.
    Driver().ThenChoose("OpenDialogFileFntNormal", fonts.Path("broken.fnt"));
    Driver().ThenReadBox(box);
    Driver().Click("ButtonOpenNormal");
    ASSERT_TRUE(Driver().AllAnswered());
    EXPECT_EQ(box.Title, Title);
    EXPECT_EQ(box.Icon, TBoxIcon::Error);
    EXPECT_EQ(box.Buttons, 1);
    EXPECT_TRUE(box.OwnedByWindow);
    EXPECT_EQ(box.Text, "ファイル missing_tex.tex は開けません.");
    auto expected = LoadLogLines("normal.fnt", NormalFont.size(), "normal_tex.tex", NormalTexture.size());
    const auto failed = LoadLogLines("broken.fnt", 15000, "", 0);
    // The load stops at the missing texture, so only the first four of its lines appear; the empty
    // texture name and the size 0 given above do not matter. The log then has 8 + 4 = 12 lines.
    expected.insert(expected.end(), failed.begin(), failed.begin() + 4);
    EXPECT_EQ(Driver().LogLines(), expected);
    EXPECT_EQ(Driver().Text("EditFileFntNormal"), "normal.fnt");
    EXPECT_EQ(Driver().Text("EditFileTexNormal"), "normal_tex.tex");

    // The window carries on: the previous load still generates.
    TTempFolder output;
    Open(OpenKanji, fonts.Path("kanji.fnt"));
    Driver().SetText("EditFileFntGenerate", output.Path("m.fnt"));
    Driver().SetText("EditFileTexGenerate", output.Path("m.tex"));
    // The box still holds the error text from before. If no new box came, that text would not
    // match the success text and the check would fail.
    Driver().ThenReadBox(box);
    Driver().Click("ButtonGenerate");
    EXPECT_EQ(box.Text, SuccessText());
    EXPECT_TRUE(ReadFile(output.Path("m.fnt")) == ExpectedMergedFont(NormalFont, KanjiFont, "m"));
}

// Names typed into the dialog that do not exist: in a folder that exists, and in a Japanese
// folder that does not.
class TypedName : public FormMain, public ::testing::WithParamInterface<const char*> {};

TEST_P(TypedName, ThatDoesNotExistFailsToOpen)
{
    TTempFolder fonts;
    std::string name = GetParam();
    // The parameter is written with "/", while the message must show the path in the platform's
    // own form, so the delimiter is changed before the path is built.
    std::replace(name.begin(), name.end(), '/', Platform::PreferredDelimiter);
    const std::string missing = fonts.Path(name);
    Driver().Show();
    TBoxSeen box;
    Driver().ThenChoose("OpenDialogFileFntKanji", missing);
    Driver().ThenReadBox(box);
    Driver().Click("ButtonOpenKanji");
    ASSERT_TRUE(Driver().AllAnswered());
    EXPECT_EQ(box.Title, Title);
    EXPECT_EQ(box.Icon, TBoxIcon::Error);
    EXPECT_EQ(box.Text, "ファイル " + missing + " は開けません.");
    // A font that cannot be opened logs only this line, whereas a font whose texture is missing
    // logs four.
    EXPECT_EQ(Driver().LogLines(), std::vector<std::string>{"Loading..."});
    EXPECT_EQ(Driver().Text("EditFileFntKanji"), "");
}

// The parameters hold dots, slashes and Japanese characters, which test names may not, so the
// names are chosen by index.
INSTANTIATE_TEST_SUITE_P(Names, TypedName, ::testing::Values("not-there.fnt", "表示/無い.fnt"),
                         [](const auto& row) { return row.index == 0 ? "InAFolderThatExists" : "InAJapaneseFolder"; });

TEST_F(FormMain, EachDialogOffersThePathChosenLast)
{
    TTempFolder pairs;
    PairsIn(pairs);
    Driver().Show();
    Open(OpenKanji, pairs.Path("kanji.fnt"));
    std::string offered;
    // Reads the path the dialog proposes when it opens the second time; it must be the full path
    // and not just the file name.
    Driver().ThenReadOffered("OpenDialogFileFntKanji", offered);
    Driver().Click("ButtonOpenKanji");
    ASSERT_TRUE(Driver().AllAnswered());
    EXPECT_EQ(offered, pairs.Path("kanji.fnt"));
}

TEST_F(FormMain, CancellingADialogChangesNothing)
{
    Driver().Show();
    Driver().ThenCancel("OpenDialogFileFntNormal");
    Driver().Click("ButtonOpenNormal");
    Driver().ThenCancel("OpenDialogFileFntKanji");
    Driver().Click("ButtonOpenKanji");
    EXPECT_TRUE(Driver().AllAnswered());
    EXPECT_TRUE(Driver().LogLines().empty());
    // The row's name boxes are filled only by a successful load, so after a cancelled dialog they
    // are still empty.
    for (const char* name : {"EditFileFntNormal", "EditFileTexNormal", "EditFileFntKanji", "EditFileTexKanji"})
        EXPECT_EQ(Driver().Text(name), "") << name;
}

// No answer is registered, so a confirmation box would be reported as unexpected in TearDown.
TEST_F(FormMain, ClosingAsksNothing)
{
    Driver().Show();
    Driver().Close();
    EXPECT_FALSE(Driver().IsShown());
}

} // namespace
