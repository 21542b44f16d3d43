// Unit1: the design's name for the window's module. The window in native Win32 controls: it
// creates the design's controls and drives them for TFormMainController (form_main.h), which
// holds the window's behaviour. It implements:
// - the form and its controls from the design table, scaled to the monitor's DPI;
// - the open dialogs (through a TFileChooser), the error, information and warning boxes, the log;
// - the keyboard: messages from the queue handed to the keyboard rules, then dialog navigation.
#pragma once

#include "file_chooser.h"
#include "form_design.h"
#include "form_main.h"

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

class TFormMain : private TFormMainView {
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
    // The component that control is, or "" for none.
    std::string_view NameOf(HWND control) const;
    void Activated(bool active);

    std::optional<std::string> ChooseFont(std::string_view dialog, const std::string& lastPath) override;
    std::string Text(std::string_view component) override;
    void SetText(std::string_view component, const std::string& text) override;
    void AppendLog(const std::string& line) override;
    void ShowError(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void MoveFocus(bool forward) override;

    TFileChooser& FFileChooser;
    HWND FHandle = nullptr;
    HFONT FFont = nullptr;
    UINT FDotsPerInch = FormDesign::DesignedDotsPerInch;
    HWND FFocus = nullptr; // the control that has the focus while the window is active
    // The design's components by name (the dialogs with none); the controller names them so.
    std::map<std::string_view, HWND, std::less<>> FComponents;
    TFormMainController FController{*this};
};
