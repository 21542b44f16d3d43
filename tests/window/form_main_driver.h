#pragma once

// What the window's shared scenarios (form_main_contract_test.cpp) need of a toolkit's window:
// each toolkit's test folder implements it once (tests/window/qt/, tests/window/win32/) over its own window.
// Components are named as in the design; geometry is in the design's encoding, at 96 dots per
// inch. Every action returns once the window has handled it, modal windows included: those are
// answered, in turn, by what was queued with the Then... calls.

#include "form_design.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum class TBoxIcon { Error, Information, Warning, Other };

// How a Yes/No box is answered: with its Yes button, or with Enter or Esc from the keyboard.
enum class TQuestionAnswer { Yes, Enter, Escape };

// What a message box showed.
struct TBoxSeen {
    std::string Title;
    std::string Text;
    TBoxIcon Icon = TBoxIcon::Other;
    int Buttons = 0;
    bool OwnedByWindow = false;
    bool CentredOnScreen = false;
    FormDesign::TRect Frame{}; // on the screen
};

// What one component shows, read back from its control.
struct TComponentSeen {
    FormDesign::TKind Kind;
    FormDesign::TRect Geometry;
    std::string Text;
    bool Enabled = false;
    std::size_t TextLimit = 0; // characters an edit box takes
    bool CaptionFits = false;  // a label is large enough for its caption
    bool WindowFont = false;   // it draws in the window's font
};

struct TWindowSeen {
    std::string Title;
    FormDesign::TRect ClientArea; // on the screen
    bool FixedSize = false;
    bool MinimiseButton = false;
    bool MaximiseButton = false;
    std::string FontFamily;
    int FontPixelHeight = 0;
    bool ButtonFaceBackground = false;
};

// A key as the keyboard gives it, to the control that has the focus.
struct TTestKey {
    enum TName { Letter, Tab, Enter, KeypadEnter, Escape, Space, Backspace, Left, Right, Up, Down };
    TName Name;
    char Character = 0; // upper case, for Letter
    bool Alt = false;
    bool Shift = false;
};

class TFormMainDriver {
public:
    virtual ~TFormMainDriver() = default;

    // The window made anew; the controls' creation is recorded.
    virtual void Create() = 0;
    // Shown, and the active window.
    virtual void Show() = 0;
    virtual void Close() = 0;
    virtual bool IsShown() = 0;

    virtual TWindowSeen Window() = 0;
    virtual TComponentSeen Component(const std::string& name) = 0;
    // The controls (not the dialogs) in the order they were created.
    virtual std::vector<std::string> CreatedControls() = 0;
    // The controls that take part in the tab order, in that order, the disabled ones included.
    virtual std::vector<std::string> TabChain() = 0;

    virtual std::string FocusName() = 0;
    virtual void Focus(const std::string& name) = 0;
    virtual void Press(const TTestKey& key) = 0;
    virtual void Click(const std::string& button) = 0;
    // A mouse click into an edit box.
    virtual void ClickInto(const std::string& name) = 0;
    virtual std::string Text(const std::string& name) = 0;
    virtual void SetText(const std::string& name, const std::string& text) = 0;
    virtual void PutCaretAtEnd(const std::string& name) = 0;
    virtual void SelectAll(const std::string& name) = 0;
    // Where the selection of an edit box or the log starts and ends, in characters.
    virtual std::pair<std::size_t, std::size_t> Selection(const std::string& name) = 0;
    virtual std::vector<std::string> LogLines() = 0;
    // The log has more lines than it shows and is scrolled to its last line.
    virtual bool LogScrolledToItsEnd() = 0;

    // The open dialog that opens next is answered with path, typed as the user would.
    virtual void ThenChoose(const std::string& dialog, const std::string& path) = 0;
    virtual void ThenCancel(const std::string& dialog) = 0;
    // The open dialog that opens next is cancelled after offered has taken the path it offers.
    virtual void ThenReadOffered(const std::string& dialog, std::string& offered) = 0;
    // The message box that opens next is recorded in seen, then closed with key (Enter or Esc).
    virtual void ThenReadBox(TBoxSeen& seen, TTestKey::TName key = TTestKey::Enter) = 0;
    // The Yes/No box that opens next is recorded in seen, then answered.
    virtual void ThenAnswerQuestion(TBoxSeen& seen, TQuestionAnswer answer) = 0;
    // Everything queued was answered, and nothing else opened.
    virtual bool AllAnswered() = 0;
    virtual std::vector<std::string> Unexpected() = 0;

    // How the information box's text shows its leading carriage return.
    virtual std::string ShownLineBreak() = 0;
    // Whether the window takes the activation back after a box: offscreen there is no window
    // manager to give it.
    virtual bool TakesActivationBack() = 0;
    virtual bool IsActive() = 0;
};

std::unique_ptr<TFormMainDriver> MakeFormMainDriver();
