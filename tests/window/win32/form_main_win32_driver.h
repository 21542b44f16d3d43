#pragma once

// The window's scenarios driven through the Win32 window, created in the test's own process and
// driven through its message queue, as the program's message loop drives it. The open dialogs
// are answered through the window's file chooser; message boxes are the system's, answered from
// a timer that runs inside their modal loops.

#include "Unit1.h"

#include "form_main_driver.h"

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Hands every message of this thread's queue to the form's keyboard rules or dispatches it, as
// the program's message loop does, until the queue is empty. WM_QUIT of a closed form is taken
// out with the rest.
void Pump(TFormMain* form);

// Answers the dialog boxes that a test's actions open: each box in turn gets the next handler,
// and one that no handler expects is recorded and cancelled, so that a test never hangs on it. A
// handler returns whether it is done; one that is not (a dialog still filling its list) is called
// again at the next poll.
class TWin32Modals {
public:
    using THandler = std::function<bool(HWND)>;

    TWin32Modals();
    ~TWin32Modals();
    TWin32Modals(const TWin32Modals&) = delete;
    TWin32Modals& operator=(const TWin32Modals&) = delete;

    void Then(THandler handler) { FHandlers.push_back(std::move(handler)); }
    bool AllAnswered() const { return FHandlers.empty(); }

    std::vector<std::string> Unexpected;

private:
    static void CALLBACK Poll(HWND, UINT, UINT_PTR, DWORD);
    void Answer();

    static inline TWin32Modals* Current = nullptr;
    UINT_PTR FTimer = 0;
    std::deque<THandler> FHandlers;
    HWND FClosing = nullptr;
    int FClosingPolls = 0;
    int FTries = 0;
    bool FBusy = false;
};

// Answers the window's open dialogs with the paths a test gives, recording each request.
class TScriptedChooser : public TFileChooser {
public:
    struct TRequest {
        std::string Dialog;
        std::string Offered;
        HWND Owner;
    };
    struct TAnswer {
        std::string Dialog;
        std::optional<std::string> Path; // nullopt: cancelled
        std::string* Offered = nullptr;  // takes the path offered
    };

    std::optional<std::string> Choose(HWND owner, const FormDesign::TComponent& dialog,
                                      const std::string& lastPath) override;

    std::deque<TAnswer> Answers;
    std::vector<TRequest> Requests;
    std::vector<std::string> Unexpected;
};

class TWin32FormMainDriver : public TFormMainDriver {
public:
    // The window asks chooser for fonts: a scripted one, or the system's dialogs.
    explicit TWin32FormMainDriver(TFileChooser* chooser = nullptr);
    ~TWin32FormMainDriver() override;

    void Create() override;
    void Show() override;
    void Close() override;
    bool IsShown() override;
    TWindowSeen Window() override;
    TComponentSeen Component(const std::string& name) override;
    std::vector<std::string> CreatedControls() override;
    std::vector<std::string> TabChain() override;
    std::string FocusName() override;
    void Focus(const std::string& name) override;
    void Press(const TTestKey& key) override;
    void Click(const std::string& button) override;
    void ClickInto(const std::string& name) override;
    std::string Text(const std::string& name) override;
    void SetText(const std::string& name, const std::string& text) override;
    void PutCaretAtEnd(const std::string& name) override;
    void SelectAll(const std::string& name) override;
    std::pair<std::size_t, std::size_t> Selection(const std::string& name) override;
    std::vector<std::string> LogLines() override;
    bool LogScrolledToItsEnd() override;
    void ThenChoose(const std::string& dialog, const std::string& path) override;
    void ThenCancel(const std::string& dialog) override;
    void ThenReadOffered(const std::string& dialog, std::string& offered) override;
    void ThenReadBox(TBoxSeen& seen, TTestKey::TName key) override;
    void ThenAnswerQuestion(TBoxSeen& seen, TQuestionAnswer answer) override;
    bool AllAnswered() override;
    std::vector<std::string> Unexpected() override;
    std::string ShownLineBreak() override { return "\r"; }
    bool TakesActivationBack() override { return true; }
    bool IsActive() override;

    TFormMain& Form() { return *FForm; }
    TWin32Modals& Modals() { return FModals; }
    TScriptedChooser& Chooser() { return FScripted; }
    HWND Find(const std::string& name) const { return FForm->Component(name); }

private:
    TWin32Modals FModals;
    TScriptedChooser FScripted;
    TFileChooser& FChooser;
    std::unique_ptr<TFormMain> FForm;
    std::vector<int> FCreatedIds;
};
