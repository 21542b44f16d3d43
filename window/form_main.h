#pragma once

// The window's behaviour, written once for both toolkits: the handlers of the design's events
// (FormCreate, ButtonOpenNormalClick, ...), the rows' state, the keyboard rules, and failure
// reporting with the error box's "." rule. Each toolkit's TFormMain (window/qt/, window/win32/)
// creates and drives its controls and implements TFormMainView; this class decides everything
// else.

#include "font_converter.h"
#include "form_design.h"
#include "surroundings.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What the window's behaviour needs of a toolkit. Components are named as in the design.
class TFormMainView {
public:
    virtual ~TFormMainView() = default;

    // Shows the open dialog, offering lastPath ("" for none); the full path of the chosen file,
    // or nullopt when the user cancelled.
    virtual std::optional<std::string> ChooseFont(std::string_view dialog, const std::string& lastPath) = 0;
    virtual std::string Text(std::string_view component) = 0;
    virtual void SetText(std::string_view component, const std::string& text) = 0;
    virtual void AppendLog(const std::string& line) = 0;
    // The error box: titled with the application's title, a stop icon and one OK; modal.
    virtual void ShowError(const std::string& text) = 0;
    // The information box: its caption, an information icon, one OK that Enter and Esc answer,
    // centred on the screen; modal.
    virtual void ShowInformation(const std::string& text) = 0;
    // The warning box: its caption, a warning icon, Yes and No with No the default and Esc
    // answering No; modal to the window. True when the user answered Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // Moves the focus to the next (or previous) control of the tab order that can take it, as Tab
    // does: an output name box entered so has its text selected.
    virtual void MoveFocus(bool forward) = 0;
};

enum class TKey { Letter, Enter, Escape, Left, Right, Up, Down, Other };

struct TKeyPress {
    TKey Key;
    char Letter = 0;            // for TKey::Letter, upper or lower case
    bool Alt = false;
    bool OtherModifiers = false; // Shift, Ctrl
};

class TFormMainController : private TSurroundings {
public:
    explicit TFormMainController(TFormMainView& view) : FView(view) {}

    // The design's events; no failure leaves them: each is shown in the error box.
    void FormCreate();
    void FormDestroy();
    void ButtonOpenNormalClick();
    void ButtonOpenKanjiClick();
    void ButtonGenerateClick();

    // Presses a button by its component name, as a click does.
    void Click(std::string_view button);

    // The keyboard rules, for a key pressed while component has the focus: Alt with a button's
    // accelerator letter presses that button anywhere; on a focused button a plain accelerator
    // letter does the same, Enter presses the button and the cursor keys move along the tab
    // order; Esc does nothing anywhere. True when the key was used up here and the toolkit must
    // not handle it further.
    bool KeyPressed(std::string_view component, const TKeyPress& press);

private:
    struct TOpenRow {
        void (TFontConverter::*Open)(const std::string& path);
        const TFontPair& (TFontConverter::*Pair)() const;
        std::string_view Dialog;
        std::string_view FontBox;
        std::string_view TextureBox;
        std::string LastPath;
    };

    template <typename THandler>
    void ReportingFailures(THandler handler);
    void OpenFontPair(TOpenRow& row);
    bool PressAccelerator(char letter);

    void AppendLog(const std::string& line) override;
    std::string OutputTextureName() override;
    std::string OutputFontName() override;
    std::string OutputFolder() override;
    void ShowInformation(const std::string& text) override;

    TFormMainView& FView;
    // Made by FormCreate: the pairs exist as long as the window does.
    std::unique_ptr<TFontConverter> FConverter;
    TOpenRow FRowNormal{&TFontConverter::OpenNormal, &TFontConverter::Normal, "OpenDialogFileFntNormal",
                        "EditFileFntNormal", "EditFileTexNormal", {}};
    TOpenRow FRowKanji{&TFontConverter::OpenKanji, &TFontConverter::Kanji, "OpenDialogFileFntKanji",
                       "EditFileFntKanji", "EditFileTexKanji", {}};
};
