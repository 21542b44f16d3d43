// What only the Win32 window has, in the test's own process under Wine: its icon and control
// styles, the multi-line edit's Esc, scaling to another DPI, and the system's own open dialog.
// The scenarios both windows share run through the same driver (form_main_win32_driver.h).

#include "form_main_win32_driver.h"

#include "files_and_code_page.h"
#include "fixtures.h"
#include "utf16.h"
#include "wide_text.h"
#include "win32_harness.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Win32Harness::ClassOf;
using Platform::Utf16;
using Platform::Utf8;
using WideText::WindowText;

constexpr int OpenDialogFileNameBox = 0x480;  // edt1 in the system's explorer-style template
constexpr int OpenDialogFileNameCombo = 0x47C; // cmb13, where the name box is a combo box
constexpr int OpenDialogFilterBox = 0x470;    // cmb1
constexpr int OpenDialogReadOnlyBox = 0x410;  // chx1
constexpr int ShownDotsPerInch = 144;

LONG FontHeight(HFONT font)
{
    LOGFONTW description{};
    GetObjectW(font, sizeof description, &description);
    return description.lfHeight;
}

HWND DescendantOfClass(HWND parent, const char* className)
{
    struct TSearch {
        const char* ClassName;
        HWND Found;
    } search{className, nullptr};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM state) {
            auto& wanted = *reinterpret_cast<TSearch*>(state);
            if (ClassOf(child) != wanted.ClassName)
                return TRUE;
            wanted.Found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The name box: an edit box inside a combo box in the explorer-style dialog, an edit box of its
// own in older templates.
HWND FileNameBox(HWND dialog)
{
    const HWND combo = GetDlgItem(dialog, OpenDialogFileNameCombo);
    return combo ? DescendantOfClass(combo, "Edit") : GetDlgItem(dialog, OpenDialogFileNameBox);
}

// Whether two names of folders name the same one: the system's names ignore case and may end in
// a delimiter.
bool SameFolder(const std::string& first, const std::string& second)
{
    auto bare = [](const std::string& name) {
        std::wstring wide = Utf16(name);
        while (!wide.empty() && (wide.back() == L'\\' || wide.back() == L'/'))
            wide.pop_back();
        return wide;
    };
    const std::wstring a = bare(first);
    const std::wstring b = bare(second);
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// What the system's open dialog showed.
struct TOpenDialogSeen {
    HWND Owner = nullptr;
    std::string Filter;
    std::string OfferedName;
    std::string Folder;
    bool ReadOnlyBoxShown = true;
    bool Resizable = false;
};

TOpenDialogSeen SeenOpenDialog(HWND dialog)
{
    TOpenDialogSeen seen;
    seen.Owner = GetWindow(dialog, GW_OWNER);
    const HWND filter = GetDlgItem(dialog, OpenDialogFilterBox);
    std::wstring first(static_cast<std::size_t>(SendMessageW(filter, CB_GETLBTEXTLEN, 0, 0)) + 1, L'\0');
    SendMessageW(filter, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first.data()));
    seen.Filter = Utf8(first.c_str());
    seen.OfferedName = WindowText(FileNameBox(dialog));
    wchar_t folder[MAX_PATH] = {};
    SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    seen.Folder = Utf8(folder);
    const HWND readOnly = GetDlgItem(dialog, OpenDialogReadOnlyBox);
    seen.ReadOnlyBoxShown = readOnly && IsWindowVisible(readOnly);
    seen.Resizable = GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME;
    return seen;
}

// Types path into the system dialog's name box and presses Open, as a user would.
TWin32Modals::THandler TypeInOpenDialog(const std::string& path)
{
    return [path](HWND dialog) {
        const HWND name = FileNameBox(dialog);
        if (!name || !IsWindowVisible(name))
            return false;
        SetWindowTextW(name, Utf16(path).c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        return true;
    };
}

// Goes to folder by typing its name, as a user would, then records the names that the file list
// shows there once it shows any, and cancels.
TWin32Modals::THandler ListOpenDialog(std::vector<std::string>& listed, const std::string& folder)
{
    return [&listed, folder, typed = false](HWND dialog) mutable {
        wchar_t shown[MAX_PATH] = {};
        SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(shown));
        if (!SameFolder(Utf8(shown), folder)) {
            if (!typed)
                typed = TypeInOpenDialog(folder)(dialog);
            return false;
        }
        const HWND view = DescendantOfClass(dialog, "SysListView32");
        const auto count = view ? static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0)) : 0;
        if (count == 0)
            return false;
        listed.clear();
        for (int item = 0; item < count; ++item) {
            wchar_t text[MAX_PATH] = {};
            LVITEMW row{};
            row.iSubItem = 0;
            row.pszText = text;
            row.cchTextMax = MAX_PATH;
            SendMessageW(view, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&row));
            listed.push_back(Utf8(text));
        }
        std::sort(listed.begin(), listed.end());
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    };
}

// Records what the open dialog shows, then cancels it.
TWin32Modals::THandler ReadOpenDialog(TOpenDialogSeen& seen)
{
    return [&seen](HWND dialog) {
        const HWND name = FileNameBox(dialog);
        if (!name || !IsWindowVisible(name))
            return false;
        seen = SeenOpenDialog(dialog);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    };
}


class FormMainWin32 : public ::testing::Test {
protected:
    void SetUp() override { FDriver.Create(); }
    void TearDown() override
    {
        const auto unexpected = FDriver.Unexpected();
        EXPECT_TRUE(unexpected.empty()) << unexpected.front();
        EXPECT_TRUE(FDriver.AllAnswered());
    }

    HWND Form() { return FDriver.Form().Handle(); }
    // The window shown, with both pairs opened from folder.
    void ShownWithBothPairsFrom(const TTempFolder& folder)
    {
        PairsIn(folder);
        FDriver.Show();
        FDriver.ThenChoose("OpenDialogFileFntNormal", folder.Path("normal.fnt"));
        FDriver.Click("ButtonOpenNormal");
        FDriver.ThenChoose("OpenDialogFileFntKanji", folder.Path("kanji.fnt"));
        FDriver.Click("ButtonOpenKanji");
    }
    void PairsIn(const TTempFolder& folder)
    {
        WriteFontPair(folder, "normal.fnt", NormalFont, "normal_tex.tex", NormalTexture);
        WriteFontPair(folder, "kanji.fnt", KanjiFont, "kanji_tex.tex", KanjiTexture);
    }

    TWin32FormMainDriver FDriver;
    TBytes NormalFont = WithCoordinatesWithinTexture(MakeFont("normal_tex", 1, 15000));
    TBytes KanjiFont = MakeFont("kanji_tex", 2, 14700);
    TBytes NormalTexture = PatternBytes(NormalTextureSize, 3);
    TBytes KanjiTexture = PatternBytes(KanjiTextureSize, 4);
};

TEST_F(FormMainWin32, ShowsTheProgramsIconAndGivesTheDialogsNoControl)
{
    EXPECT_NE(GetClassLongPtrW(Form(), GCLP_HICON), 0u);
    EXPECT_EQ(FDriver.Form().Component("OpenDialogFileFntNormal"), nullptr);
    EXPECT_EQ(FDriver.Form().Component("OpenDialogFileFntKanji"), nullptr);
}

TEST_F(FormMainWin32, TheChooserIsOwnedByTheWindow)
{
    FDriver.Show();
    FDriver.ThenCancel("OpenDialogFileFntNormal");
    FDriver.Click("ButtonOpenNormal");
    ASSERT_EQ(FDriver.Chooser().Requests.size(), 1u);
    EXPECT_EQ(FDriver.Chooser().Requests[0].Owner, Form());
}

TEST_F(FormMainWin32, LogViewIsAReadOnlyMultiLineEditWithCarriageReturnLineFeeds)
{
    TTempFolder fonts;
    PairsIn(fonts);
    const HWND memo = FDriver.Find("Memo1");
    const auto style = static_cast<DWORD>(GetWindowLongW(memo, GWL_STYLE));
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & ES_READONLY);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_FALSE(style & WS_HSCROLL);
    EXPECT_TRUE(style & ES_AUTOHSCROLL) << "lines do not wrap";
    FDriver.Show();
    FDriver.ThenChoose("OpenDialogFileFntNormal", fonts.Path("normal.fnt"));
    FDriver.Click("ButtonOpenNormal");
    const std::string text = WindowText(memo);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end in CR LF";
}

// A multi-line edit that dialog navigation has asked for its keys closes its parent on Esc.
TEST_F(FormMainWin32, EscInTheLogViewDoesNotCloseButTheCloseCommandDoes)
{
    FDriver.Show();
    const HWND memo = FDriver.Find("Memo1");
    FDriver.Focus("Memo1");
    MSG escape{memo, WM_KEYDOWN, VK_ESCAPE, 1, 0, {}};
    SendMessageW(memo, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape));
    SendMessageW(memo, WM_KEYDOWN, VK_ESCAPE, 1);
    SendMessageW(memo, WM_CHAR, VK_ESCAPE, 1);
    Pump(&FDriver.Form());
    ASSERT_TRUE(IsWindow(Form()));

    FDriver.Close();
    EXPECT_FALSE(IsWindow(Form())) << "closing asks nothing";
}

TEST_F(FormMainWin32, MovedToAMonitorOfAnotherDpiItScalesItsDesign)
{
    FDriver.Show();
    RECT frame;
    GetWindowRect(Form(), &frame);
    const RECT client = Win32Harness::ClientRectOnScreen(Form());
    const FormDesign::TRect& design = FormDesign::FormGeometry;
    // What the system suggests: the frame grown around the client area, its top-left kept.
    RECT suggested{frame.left, frame.top,
                   frame.right + MulDiv(design.Width, ShownDotsPerInch, 96) - (client.right - client.left),
                   frame.bottom + MulDiv(design.Height, ShownDotsPerInch, 96) - (client.bottom - client.top)};
    SendMessageW(Form(), WM_DPICHANGED, MAKEWPARAM(ShownDotsPerInch, ShownDotsPerInch),
                 reinterpret_cast<LPARAM>(&suggested));
    Pump(&FDriver.Form());

    EXPECT_EQ(FDriver.Form().DotsPerInch(), static_cast<UINT>(ShownDotsPerInch));
    EXPECT_EQ(FontHeight(FDriver.Form().Font()), -18);
    const RECT scaled = Win32Harness::ClientRectOnScreen(Form());
    EXPECT_EQ(scaled.right - scaled.left, 1020);
    EXPECT_EQ(scaled.bottom - scaled.top, 564);
    // Every control is where the design puts it at 144 dpi, in the window's font.
    for (const FormDesign::TComponent& component : FormDesign::Components) {
        if (const HWND control = FDriver.Form().Component(component.Name)) {
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), FDriver.Form().Font())
                << component.Name;
        }
    }
    EXPECT_EQ(Win32Harness::ControlScalingDifferences(Form(), ShownDotsPerInch), "");
}

// A name longer than a line of the screen, without a space to wrap at: the box breaks it into
// lines and fits the screen, and keeps its caption, stop icon and single OK.
TEST_F(FormMainWin32, ErrorBoxFitsALongNameOnTheScreen)
{
    TTempFolder fonts, output;
    ShownWithBothPairsFrom(fonts);
    const std::string missing = output.Path(std::string(200, 'm') + "\\" + std::string(150, 'n') + "\\x.tex");
    FDriver.SetText("EditFileTexGenerate", missing);
    TBoxSeen box;
    FDriver.ThenReadBox(box, TTestKey::Enter);
    FDriver.Click("ButtonGenerate");
    ASSERT_TRUE(FDriver.AllAnswered());

    EXPECT_EQ(box.Title, std::string(FormDesign::ApplicationTitle));
    EXPECT_EQ(box.Icon, TBoxIcon::Error);
    EXPECT_EQ(box.Buttons, 1);
    std::string unbroken = box.Text;
    std::erase(unbroken, '\n');
    EXPECT_EQ(unbroken, "ファイル " + missing + " を作成できません.");
    RECT screen{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    EXPECT_GE(box.Frame.Left, screen.left);
    EXPECT_LE(box.Frame.Left + box.Frame.Width, screen.right);
    EXPECT_GE(box.Frame.Top, screen.top);
    EXPECT_LE(box.Frame.Top + box.Frame.Height, screen.bottom);
}

// Generate over a visible font and a system texture: the new pair shows as the old one did,
// and nothing else is left beside it.
TEST_F(FormMainWin32, GenerateKeepsWhatTheReplacedOutputsShowed)
{
    TTempFolder fonts, output;
    ShownWithBothPairsFrom(fonts);
    const std::string font = output.Path("f.fnt");
    const std::string texture = output.Path("t.tex");
    WriteFile(font, PatternBytes(100, 7));
    WriteFile(texture, PatternBytes(50, 8));
    ASSERT_TRUE(SetFileAttributesW(Utf16(texture).c_str(), FILE_ATTRIBUTE_SYSTEM));
    FDriver.SetText("EditFileFntGenerate", font);
    FDriver.SetText("EditFileTexGenerate", texture);
    TBoxSeen box;
    FDriver.ThenReadBox(box, TTestKey::Enter);
    FDriver.Click("ButtonGenerate");
    ASSERT_TRUE(FDriver.AllAnswered());
    EXPECT_EQ(box.Icon, TBoxIcon::Information) << box.Text;
    EXPECT_EQ(ReadFile(font), ExpectedMergedFont(NormalFont, KanjiFont, "t"));
    EXPECT_EQ(ReadFile(texture), ExpectedMergedTexture(NormalTexture, KanjiTexture));
    EXPECT_EQ(ShownFlags(font), DWORD{0});
    EXPECT_EQ(ShownFlags(texture), DWORD{FILE_ATTRIBUTE_SYSTEM});
    EXPECT_EQ(output.Entries(), (std::vector<std::string>{"f.fnt", "t.tex"}));
}

// Output names that Windows opens as one file, as the system removes trailing dots and spaces:
// refused, and nothing written.
struct TOneFileRow {
    const char* Case;
    const char* OutputFont;
    const char* OutputTexture;
};

const TOneFileRow OneFileRows[] = {
    {"TrailingDot", "x.tex.", "x.tex"},
    {"TrailingSpace", "x.tex ", "x.tex"},
    {"TrailingDotsAndSpaces", "x.tex . .", "x.tex"},
    {"TrailingDotOnTheTexture", "x.fnt", "x.fnt."},
};

void PrintTo(const TOneFileRow& row, std::ostream* out)
{
    *out << row.Case;
}

class OutputsThatAreOneFile : public FormMainWin32, public ::testing::WithParamInterface<TOneFileRow> {};

TEST_P(OutputsThatAreOneFile, AreRefusedWithNothingWritten)
{
    const TOneFileRow& row = GetParam();
    TTempFolder fonts, output;
    ShownWithBothPairsFrom(fonts);
    FDriver.SetText("EditFileFntGenerate", output.Path(row.OutputFont));
    FDriver.SetText("EditFileTexGenerate", output.Path(row.OutputTexture));
    TBoxSeen box;
    FDriver.ThenReadBox(box, TTestKey::Enter);
    FDriver.Click("ButtonGenerate");
    ASSERT_TRUE(FDriver.AllAnswered());
    EXPECT_EQ(box.Icon, TBoxIcon::Error);
    EXPECT_EQ(box.Text, "The outputs " + output.Path(row.OutputFont) + " and " + output.Path(row.OutputTexture) +
                            " name the same file.");
    EXPECT_TRUE(output.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, OutputsThatAreOneFile, ::testing::ValuesIn(OneFileRows),
                         [](const auto& row) { return std::string(row.param.Case); });

// The system's own open dialog, answered as a user would answer it.
class OpenDialogs : public ::testing::Test {
protected:
    void SetUp() override { FDriver.Create(); }
    void TearDown() override
    {
        EXPECT_TRUE(FModals().Unexpected.empty()) << FModals().Unexpected.front();
        EXPECT_TRUE(FModals().AllAnswered());
    }

    TWin32Modals& FModals() { return FDriver.Modals(); }
    void Show() { FDriver.Show(); }
    void Click(const char* button) { FDriver.Click(button); }
    HWND Find(const char* name) { return FDriver.Find(name); }

    TOpenFileDialogs FDialogs;
    TWin32FormMainDriver FDriver{&FDialogs};
};

TEST_F(OpenDialogs, ListFontsOnlyAndOfferTheLastPath)
{
    TTempFolder fonts;
    for (const char* name : {"a.fnt", "B.FNT", "c.Fnt", "d.txt", "e.fnt.bak"})
        WriteFile(fonts.Path(name), {});
    Show();
    TOpenDialogSeen seen;
    std::vector<std::string> listed;
    FModals().Then(ReadOpenDialog(seen));
    Click("ButtonOpenNormal");
    ASSERT_TRUE(FModals().AllAnswered());
    FModals().Then(ListOpenDialog(listed, fonts.Folder()));
    Click("ButtonOpenNormal");
    ASSERT_TRUE(FModals().AllAnswered());
    EXPECT_EQ(seen.Owner, FDriver.Form().Handle());
    EXPECT_EQ(seen.Filter, "Quellgard fnt files (*.fnt)");
    EXPECT_FALSE(seen.ReadOnlyBoxShown);
    EXPECT_TRUE(seen.Resizable);
    EXPECT_EQ(listed, (std::vector<std::string>{"B.FNT", "a.fnt", "c.Fnt"}));

    TTempFolder pairs;
    WriteFontPair(pairs, "kanji.fnt", MakeFont("kanji_tex", 2), "kanji_tex.tex", PatternBytes(KanjiTextureSize, 4));
    FModals().Then(TypeInOpenDialog(pairs.Path("kanji.fnt")));
    Click("ButtonOpenKanji");
    ASSERT_TRUE(FModals().AllAnswered());
    EXPECT_EQ(WindowText(Find("EditFileFntKanji")), "kanji.fnt");
    FModals().Then(ReadOpenDialog(seen));
    Click("ButtonOpenKanji");
    ASSERT_TRUE(FModals().AllAnswered());
    EXPECT_EQ(seen.OfferedName, "kanji.fnt");
    EXPECT_TRUE(SameFolder(seen.Folder, pairs.Folder())) << seen.Folder << " for " << pairs.Folder();
}

// Names that are typed into the dialog and do not exist, one a row: in a folder that exists, and
// in a Japanese folder that does not.
class TypedIntoTheSystemDialog : public OpenDialogs, public ::testing::WithParamInterface<const char*> {};

TEST_P(TypedIntoTheSystemDialog, ANameThatDoesNotExistFailsToOpen)
{
    TTempFolder fonts;
    const std::string missing = fonts.Path(GetParam());
    const std::string Title(FormDesign::ApplicationTitle);
    Show();
    TBoxSeen box;
    FModals().Then(TypeInOpenDialog(missing));
    FDriver.ThenReadBox(box, TTestKey::Enter);
    FDriver.Press({TTestKey::Letter, 'K', true});
    ASSERT_TRUE(FModals().AllAnswered());
    EXPECT_EQ(box.Title, Title);
    EXPECT_EQ(box.Icon, TBoxIcon::Error);
    EXPECT_EQ(box.Text, "ファイル " + missing + " は開けません.");
    EXPECT_EQ(FDriver.LogLines(), std::vector<std::string>{"Loading..."});
    EXPECT_EQ(WindowText(Find("EditFileFntKanji")), "");
}

INSTANTIATE_TEST_SUITE_P(OpenDialogs, TypedIntoTheSystemDialog, ::testing::Values("not-there.fnt", "表示\\無い.fnt"),
                         [](const auto& row) { return row.index == 0 ? "InAFolderThatExists" : "InAJapaneseFolder"; });

} // namespace

namespace {

// The tests share a display without a window manager. Wine waits there up to two seconds for a
// window manager to take each hidden or destroyed window back; windows that Wine does not hand to
// a window manager are not waited for. The setting is Wine's, for this program alone, and is read
// when the first window is made.
void UnmanagedWindowsUnderWine()
{
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        return;
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    const std::wstring key = L"Software\\Wine\\AppDefaults\\" +
                             std::filesystem::path(program).filename().wstring() + L"\\X11 Driver";
    constexpr wchar_t No[] = L"N";
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", REG_SZ, No, sizeof No);
}

} // namespace

int main(int argc, char** argv)
{
    UnmanagedWindowsUnderWine();
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
