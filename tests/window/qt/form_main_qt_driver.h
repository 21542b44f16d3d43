#pragma once

// The window's scenarios driven through the Qt window, headless (offscreen): the file dialogs
// are Qt's own, typed into as a user would, and the message boxes are read from their widgets.

#include "Unit1.h"

#include "form_main_driver.h"

#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

// Answers the modal windows that a test's actions open: each in turn gets the next handler,
// and one that no handler expects is recorded and closed, so a test never hangs on it. A handler
// returns whether it is done; one that is not (a file dialog still loading its folder) is
// called again at the next poll.
class TQtModals : public QObject {
public:
    using THandler = std::function<bool(QWidget*)>;

    TQtModals();
    void Then(THandler handler) { FHandlers.push_back(std::move(handler)); }
    bool AllAnswered() const { return FHandlers.empty(); }

    QStringList Unexpected;

private:
    void Poll();

    QTimer FTimer;
    std::deque<THandler> FHandlers;
    int FTries = 0;
};

class TQtFormMainDriver : public TFormMainDriver {
public:
    TQtFormMainDriver();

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
    std::string ShownLineBreak() override { return "\n"; }
    bool TakesActivationBack() override { return false; }
    bool IsActive() override;

    TFormMain& Form() { return *FForm; }
    TQtModals& Modals() { return *FModals; }
    // Offscreen there is no window manager to make the window active again after a modal window.
    void GiveActivationBack();

    template <typename TWidget = QWidget>
    TWidget* Find(const std::string& name) const;

private:
    std::unique_ptr<TQtModals> FModals;
    std::unique_ptr<TFormMain> FForm;
};
