#pragma once

#include "file_chooser.h"
#include "font_converter.h"
#include "form_design.h"
#include "surroundings.h"

#include <windows.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// The one window of the program: three rows (normal font, kanji font, output) with their name
// boxes and buttons, and the log. It owns the font pairs and supplies what the conversion needs.
class TFormMain : private TSurroundings {
public:
    TFormMain(HINSTANCE instance, TFileChooser& fileChooser);
    ~TFormMain() override;
    TFormMain(const TFormMain&) = delete;
    TFormMain& operator=(const TFormMain&) = delete;

    HWND Handle() const { return FHandle; }
    // The control of a component by its name; nullptr for the dialogs, which have none.
    HWND Component(std::string_view name) const;
    // The font that the form and its controls show.
    HFONT Font() const { return FFont; }
    UINT DotsPerInch() const { return FDotsPerInch; }

    // The control identifier of a component; other programs find the controls by it.
    static int ControlId(std::string_view name);

    // Applies the window's keyboard rules and dialog navigation to a message taken from the
    // queue; true when it was used there and must not be dispatched.
    bool HandleKeyboard(MSG& message);

private:
    struct TOpenRow {
        const FormDesign::TComponent* Dialog;
        HWND FontBox;
        HWND TextureBox;
        std::string LastPath;
    };

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK LogViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR id, DWORD_PTR data);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateForm(HINSTANCE instance);
    void CreateComponents(HINSTANCE instance);
    void CreateComponent(HINSTANCE instance, const FormDesign::TComponent& component, int id);
    void SetTabOrder();
    void ScaleTo(UINT dotsPerInch);
    void PlaceComponents();
    void FormCreate();
    void FormDestroy();
    void ButtonOpenNormalClick();
    void ButtonOpenKanjiClick();
    void ButtonGenerateClick();
    void OpenFontPair(TOpenRow& row);
    void Click(HWND button);
    bool HandleButtonKey(HWND button, WPARAM key);
    HWND ButtonWithAccelerator(WPARAM key) const;
    void Activated(bool active);

    // Runs a handler; a failure is shown in the error box and the window carries on.
    void ReportingFailures(const std::function<void()>& handler);
    void ShowError(const std::exception& error);

    void AppendLog(const std::string& line) override;
    std::string OutputTextureName() override;
    std::string OutputFontName() override;
    std::string OutputFolder() override;
    void ShowInformation(const std::string& text) override;

    TFileChooser& FFileChooser;
    HWND FHandle = nullptr;
    HFONT FFont = nullptr;
    UINT FDotsPerInch = FormDesign::DesignedDotsPerInch;
    HWND FFocus = nullptr; // the control that has the focus while the window is active
    std::map<std::string_view, HWND, std::less<>> FComponents;

    HWND LabelFileNormal = nullptr;
    HWND LabelFileKanji = nullptr;
    HWND LabelFileGenerate = nullptr;
    HWND EditFileFntNormal = nullptr;
    HWND EditFileFntKanji = nullptr;
    HWND EditFileFntGenerate = nullptr;
    HWND ButtonGenerate = nullptr;
    HWND EditFileTexNormal = nullptr;
    HWND EditFileTexKanji = nullptr;
    HWND EditFileTexGenerate = nullptr;
    HWND ButtonOpenNormal = nullptr;
    HWND ButtonOpenKanji = nullptr;
    HWND Memo1 = nullptr;

    FormDesign::TFormState FState;
    TOpenRow FRowNormal{};
    TOpenRow FRowKanji{};
};
