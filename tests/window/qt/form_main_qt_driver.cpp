/*
 * Works the Qt window for the shared scenarios: it finds widgets by object name, sends them key
 * and mouse events through QtTest, and reads back what they show. Press and Click return only
 * after the modal windows they open have closed, so the Then... calls must queue the answers
 * beforehand. While a modal window is up, the timer of TQtModals hands it to the front handler
 * again and again until that handler reports success or runs out of tries. A modal window that
 * finds no handler is noted in Unexpected and rejected, so that a scenario fails instead of
 * hanging. Create must run before anything that touches the window.
 */
#include "form_main_qt_driver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

namespace {

constexpr int PollMilliseconds = 5;
// Counts failed tries of one handler: 2000 polls 5 ms apart come to about 10 seconds, the same
// span as MostWaitMilliseconds.
constexpr int MostTries = 2000;
constexpr int MostWaitMilliseconds = 10000;
// Offscreen, a box is centred on the screen to within a few pixels of rounding.
constexpr int CentreSlack = 4;

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

FormDesign::TRect Rect(const QRect& rect)
{
    return {rect.left(), rect.top(), rect.width(), rect.height()};
}

FormDesign::TKind KindOf(const QWidget* widget)
{
    using FormDesign::TKind;
    if (qobject_cast<const QLabel*>(widget))
        return TKind::Label;
    if (qobject_cast<const QLineEdit*>(widget))
        return TKind::EditBox;
    if (qobject_cast<const QPushButton*>(widget))
        return TKind::Button;
    if (qobject_cast<const QPlainTextEdit*>(widget))
        return TKind::Memo;
    // Whatever is none of the four control classes is taken for an open dialog.
    return TKind::OpenDialog;
}

// The widget must be a label, edit box, button or the log; the log is the case left over, and its
// cast is not checked.
std::string TextOf(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text().toStdString();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text().toStdString();
    if (auto* button = qobject_cast<const QPushButton*>(widget))
        return button->text().toStdString();
    return qobject_cast<const QPlainTextEdit*>(widget)->toPlainText().toStdString();
}

int QtKey(TTestKey::TName name, char letter)
{
    switch (name) {
    // The letter must be upper case: 'K' - 'A' is 10, and Qt::Key_A + 10 is Qt::Key_K. For the
    // other names the letter is ignored.
    case TTestKey::Letter: return Qt::Key_A + (letter - 'A');
    case TTestKey::Tab: return Qt::Key_Tab;
    // Qt calls the main key Return and the keypad's key Enter, so the two names cross over here.
    case TTestKey::Enter: return Qt::Key_Return;
    case TTestKey::KeypadEnter: return Qt::Key_Enter;
    case TTestKey::Escape: return Qt::Key_Escape;
    case TTestKey::Space: return Qt::Key_Space;
    case TTestKey::Backspace: return Qt::Key_Backspace;
    case TTestKey::Left: return Qt::Key_Left;
    case TTestKey::Right: return Qt::Key_Right;
    case TTestKey::Up: return Qt::Key_Up;
    case TTestKey::Down: return Qt::Key_Down;
    }
    return 0;
}

bool IsDialog(QWidget* modal, const std::string& dialog)
{
    if (modal->objectName() == Q(dialog))
        return true;
    // The handlers that get false stay queued and are polled again, so this warning can repeat
    // many times for one wrong dialog.
    qWarning() << "expected" << Q(dialog) << "but" << modal->objectName() << "opened";
    return false;
}

// Must run while the box is still open, before the key or click that answers it, because the frame
// is read from the live window.
TBoxSeen SeenOf(QMessageBox* box, QWidget* form)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    TBoxSeen seen;
    seen.Title = box->windowTitle().toStdString();
    seen.Text = box->text().toStdString();
    seen.Icon = box->icon() == QMessageBox::Critical      ? TBoxIcon::Error
                : box->icon() == QMessageBox::Information ? TBoxIcon::Information
                : box->icon() == QMessageBox::Warning     ? TBoxIcon::Warning
                                                          : TBoxIcon::Other;
    seen.Buttons = static_cast<int>(box->buttons().size());
    seen.OwnedByWindow = box->parentWidget() == form;
    // The distance is the horizontal plus the vertical offset: 3 and 1 pixels off still pass, 3
    // and 2 do not.
    seen.CentredOnScreen = (box->frameGeometry().center() - screen.center()).manhattanLength() <= CentreSlack;
    seen.Frame = Rect(box->frameGeometry());
    return seen;
}

} // namespace

TQtModals::TQtModals()
{
    connect(&FTimer, &QTimer::timeout, this, &TQtModals::Poll);
    // The timer also fires inside a modal window's own event loop, which is what lets Poll answer
    // a window while the call that opened it is still waiting.
    FTimer.start(PollMilliseconds);
}

void TQtModals::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // Without a visible modal window no try is counted, so a handler can wait for its window for
    // as long as the scenario takes.
    if (!modal || !modal->isVisible())
        return;
    if (FHandlers.empty()) {
        Unexpected << modal->objectName() + " " + modal->windowTitle();
        // Rejected so that the window's code can go on; the entry in Unexpected is what tells the
        // scenario about it.
        qobject_cast<QDialog*>(modal)->reject();
        return;
    }
    // FTries rises only when the handler returns false. A handler that runs out of tries is
    // dropped too, and a window still open then falls to the next handler or, if there is none, to
    // the branch above.
    if (FHandlers.front()(modal) || ++FTries > MostTries) {
        FHandlers.pop_front();
        FTries = 0;
    }
}

TQtFormMainDriver::TQtFormMainDriver() : FModals(std::make_unique<TQtModals>()) {}

// A missing name ends the whole test program through qFatal, so callers use the result without a
// null check. A widget of another class than TWidget counts as missing.
template <typename TWidget>
TWidget* TQtFormMainDriver::Find(const std::string& name) const
{
    auto* widget = FForm->findChild<TWidget*>(Q(name));
    if (!widget)
        qFatal("no component %s", name.c_str());
    return widget;
}

// The template's body is only in this file, so other files can link only against the types listed
// here. A new widget type used elsewhere needs its own line.
template QWidget* TQtFormMainDriver::Find<QWidget>(const std::string&) const;
template QLineEdit* TQtFormMainDriver::Find<QLineEdit>(const std::string&) const;
template QPlainTextEdit* TQtFormMainDriver::Find<QPlainTextEdit>(const std::string&) const;
template QPushButton* TQtFormMainDriver::Find<QPushButton>(const std::string&) const;
template QFileDialog* TQtFormMainDriver::Find<QFileDialog>(const std::string&) const;

void TQtFormMainDriver::Create()
{
    // The old window is destroyed first; the assignment alone would build the new one while the
    // old one still exists.
    FForm.reset();
    FForm = std::make_unique<TFormMain>();
}

void TQtFormMainDriver::Show()
{
    FForm->show();
    if (!QTest::qWaitForWindowActive(FForm.get()))
        qWarning("the window did not become active");
}

void TQtFormMainDriver::Close()
{
    if (!FForm->close())
        qWarning("the window refused to close");
}

bool TQtFormMainDriver::IsShown()
{
    return FForm->isVisible();
}

TWindowSeen TQtFormMainDriver::Window()
{
    TWindowSeen seen;
    seen.Title = FForm->windowTitle().toStdString();
    // geometry() leaves out the window frame and, for a top-level window, is in screen
    // coordinates.
    seen.ClientArea = Rect(FForm->geometry());
    // The size is fixed when the minimum, the maximum and the current size are all equal.
    seen.FixedSize = FForm->minimumSize() == FForm->maximumSize() && FForm->minimumSize() == FForm->size();
    seen.MinimiseButton = FForm->windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
    seen.MaximiseButton = FForm->windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
    seen.FontFamily = FForm->font().families().value(0).toStdString();
    // pixelSize() is -1 for a font that was set in points, so this value also shows that the
    // window sets its font in pixels.
    seen.FontPixelHeight = FForm->font().pixelSize();
    seen.ButtonFaceBackground = FForm->autoFillBackground() &&
                                FForm->palette().color(QPalette::Window) == FForm->palette().color(QPalette::Button);
    return seen;
}

TComponentSeen TQtFormMainDriver::Component(const std::string& name)
{
    const QWidget* widget = Find(name);
    TComponentSeen seen;
    seen.Kind = KindOf(widget);
    seen.Geometry = Rect(widget->geometry());
    seen.Text = TextOf(widget);
    seen.Enabled = widget->isEnabled();
    // Only edit boxes have a limit; for the other kinds TextLimit stays 0.
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        seen.TextLimit = static_cast<std::size_t>(edit->maxLength());
    // Measured as one line of text in the widget's own font. It is filled in for each kind but
    // says something useful only for labels.
    seen.CaptionFits = widget->width() >= widget->fontMetrics().horizontalAdvance(Q(seen.Text)) &&
                       widget->height() >= widget->fontMetrics().height();
    seen.WindowFont = widget->font() == FForm->font();
    return seen;
}

std::vector<std::string> TQtFormMainDriver::CreatedControls()
{
    std::vector<std::string> created;
    // Qt keeps children in creation order as long as none is raised or lowered. Only direct
    // children are listed, so inner parts such as the log's viewport do not appear.
    for (const QObject* child : FForm->children())
        if (child->isWidgetType() && !qobject_cast<const QDialog*>(child))
            created.push_back(child->objectName().toStdString());
    return created;
}

std::vector<std::string> TQtFormMainDriver::TabChain()
{
    std::vector<std::string> chain;
    QWidget* first = Find("ButtonOpenNormal");
    QWidget* widget = first;
    // Counts the names kept, not the links walked, and ends the walk if the chain gathers 40 names
    // without coming back to the first widget.
    constexpr std::size_t MostLinks = 40;
    do {
        const QString name = widget->objectName();
        // The focus chain is a ring that also runs through the form and inner widgets, so controls
        // are picked by name. Whether they are enabled is not looked at, which keeps disabled ones
        // in the list.
        if (name.startsWith("Button") || name.startsWith("Edit") || name == "Memo1")
            chain.push_back(name.toStdString());
        widget = widget->nextInFocusChain();
    } while (widget != first && chain.size() < MostLinks);
    return chain;
}

std::string TQtFormMainDriver::FocusName()
{
    // The form's own focus widget is remembered even while the window is inactive, unlike the
    // application's focus widget.
    QWidget* focus = FForm->focusWidget();
    return focus ? focus->objectName().toStdString() : "(no focus)";
}

void TQtFormMainDriver::Focus(const std::string& name)
{
    Find(name)->setFocus();
}

void TQtFormMainDriver::Press(const TTestKey& key)
{
    Qt::KeyboardModifiers modifiers;
    if (key.Alt)
        modifiers |= Qt::AltModifier;
    if (key.Shift)
        modifiers |= Qt::ShiftModifier;
    if (key.Name == TTestKey::KeypadEnter)
        modifiers |= Qt::KeypadModifier;
    int qtKey = QtKey(key.Name, key.Character);
    // Qt reports Shift+Tab as a key of its own, Backtab, and backward focus movement listens for
    // that one.
    if (key.Name == TTestKey::Tab && key.Shift)
        qtKey = Qt::Key_Backtab;
    // With no focused child the key goes to the form itself, so its key handling can still be
    // tried.
    QWidget* target = FForm->focusWidget() ? FForm->focusWidget() : FForm.get();
    QTest::keyClick(target, Qt::Key(qtKey), modifiers);
    GiveActivationBack();
}

void TQtFormMainDriver::Click(const std::string& button)
{
    // click() sends no mouse events: the focus stays where it was, and a disabled button does
    // nothing.
    Find<QPushButton>(button)->click();
    GiveActivationBack();
}

void TQtFormMainDriver::ClickInto(const std::string& name)
{
    constexpr QPoint InsideTheText(20, 10);
    QTest::mouseClick(Find(name), Qt::LeftButton, {}, InsideTheText);
}

std::string TQtFormMainDriver::Text(const std::string& name)
{
    return TextOf(Find(name));
}

void TQtFormMainDriver::SetText(const std::string& name, const std::string& text)
{
    Find<QLineEdit>(name)->setText(Q(text));
}

void TQtFormMainDriver::PutCaretAtEnd(const std::string& name)
{
    Find<QLineEdit>(name)->end(false);
}

void TQtFormMainDriver::SelectAll(const std::string& name)
{
    // QPlainTextEdit and QLineEdit share no base class with selectAll(), so the log is tried first
    // and anything else must be an edit box.
    if (auto* memo = qobject_cast<QPlainTextEdit*>(Find(name)))
        memo->selectAll();
    else
        Find<QLineEdit>(name)->selectAll();
}

std::pair<std::size_t, std::size_t> TQtFormMainDriver::Selection(const std::string& name)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(Find(name))) {
        const QTextCursor cursor = memo->textCursor();
        return {static_cast<std::size_t>(cursor.selectionStart()), static_cast<std::size_t>(cursor.selectionEnd())};
    }
    auto* edit = Find<QLineEdit>(name);
    // Without a selection selectionStart() is -1, which would become a huge std::size_t, so the
    // caret position serves as both ends.
    if (!edit->hasSelectedText())
        return {static_cast<std::size_t>(edit->cursorPosition()), static_cast<std::size_t>(edit->cursorPosition())};
    const auto start = static_cast<std::size_t>(edit->selectionStart());
    // With "bc" selected in "abcd" this gives 1 and 3. Positions count UTF-16 units, as QString
    // does.
    return {start, start + static_cast<std::size_t>(edit->selectedText().size())};
}

std::vector<std::string> TQtFormMainDriver::LogLines()
{
    const QString text = Find<QPlainTextEdit>("Memo1")->toPlainText();
    std::vector<std::string> lines;
    // split() turns an empty text into one empty line, so without this check an empty log would
    // count as having a line.
    if (!text.isEmpty())
        for (const QString& line : text.split('\n'))
            lines.push_back(line.toStdString());
    return lines;
}

bool TQtFormMainDriver::LogScrolledToItsEnd()
{
    const QScrollBar* bar = Find<QPlainTextEdit>("Memo1")->verticalScrollBar();
    // A log that fits has both maximum and value at 0 and would pass the second test alone, so the
    // first one asks for something to scroll.
    return bar->maximum() > 0 && bar->value() == bar->maximum();
}

void TQtFormMainDriver::ThenChoose(const std::string& dialog, const std::string& path)
{
    // Captured by value: the handler runs after this call has returned, when the caller's strings
    // may be gone.
    FModals->Then([=](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        if (!chooser || !IsDialog(modal, dialog))
            return false;
        // Typed as a user would (selectFile leaves a focused name box as it is); typing drops
        // the file that the dialog offered, which the name box does only while it has the focus.
        for (const char* view : {"listView", "treeView"})
            chooser->findChild<QAbstractItemView*>(view)->clearSelection();
        chooser->findChild<QLineEdit*>("fileNameEdit")->setText(Q(path));
        // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs
        // the file dialog's version.
        static_cast<QDialog*>(chooser)->accept();
        // accept() can leave the dialog open when it does not take the name; the handler then
        // stays queued and types the path again at the next poll.
        return !chooser->isVisible();
    });
}

void TQtFormMainDriver::ThenCancel(const std::string& dialog)
{
    FModals->Then([=](QWidget* modal) {
        const bool expected = IsDialog(modal, dialog);
        // Whatever opened is closed, so the window does not hang, but after a wrong dialog the
        // handler stays queued and AllAnswered does not come true.
        qobject_cast<QDialog*>(modal)->reject();
        return expected;
    });
}

void TQtFormMainDriver::ThenReadOffered(const std::string& dialog, std::string& offered)
{
    // offered is held by reference and written when the dialog opens, so the caller's string must
    // live until then; it becomes empty if the dialog offers nothing.
    FModals->Then([&offered, dialog](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        if (!chooser || !IsDialog(modal, dialog))
            return false;
        offered = chooser->selectedFiles().value(0).toStdString();
        chooser->reject();
        return true;
    });
}

void TQtFormMainDriver::ThenReadBox(TBoxSeen& seen, TTestKey::TName key)
{
    // The raw pointer is taken when the answer is queued, so the window must not be made anew
    // before the box opens.
    QWidget* form = FForm.get();
    FModals->Then([&seen, key, form](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        seen = SeenOf(box, form);
        // The letter is passed as 0, so key must be one of the named keys and not Letter.
        QTest::keyClick(box, Qt::Key(QtKey(key, 0)));
        return !box->isVisible();
    });
}

void TQtFormMainDriver::ThenAnswerQuestion(TBoxSeen& seen, TQuestionAnswer answer)
{
    QWidget* form = FForm.get();
    FModals->Then([&seen, answer, form](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Both buttons are required, so a plain message box is not taken for the question.
        if (!box || !box->button(QMessageBox::Yes) || !box->button(QMessageBox::No))
            return false;
        seen = SeenOf(box, form);
        if (answer == TQuestionAnswer::Yes)
            box->button(QMessageBox::Yes)->click();
        else
            QTest::keyClick(box, Qt::Key(QtKey(answer == TQuestionAnswer::Enter ? TTestKey::Enter : TTestKey::Escape, 0)));
        return !box->isVisible();
    });
}

bool TQtFormMainDriver::AllAnswered()
{
    // Waits by running the event loop, so the poll timer goes on working; false means that
    // something was still queued after 10 seconds.
    return QTest::qWaitFor([this] { return FModals->AllAnswered(); }, MostWaitMilliseconds);
}

std::vector<std::string> TQtFormMainDriver::Unexpected()
{
    std::vector<std::string> unexpected;
    for (const QString& seen : FModals->Unexpected)
        unexpected.push_back(seen.toStdString());
    return unexpected;
}

bool TQtFormMainDriver::IsActive()
{
    return FForm->isActiveWindow();
}

void TQtFormMainDriver::GiveActivationBack()
{
    // The key or click may have closed the window, and a hidden window would never become active,
    // so the wait below would only run out.
    if (!FForm->isVisible())
        return;
    FForm->activateWindow();
    if (!QTest::qWaitForWindowActive(FForm.get()))
        qWarning("the window did not become active again");
}

std::unique_ptr<TFormMainDriver> MakeFormMainDriver()
{
    return std::make_unique<TQtFormMainDriver>();
}
