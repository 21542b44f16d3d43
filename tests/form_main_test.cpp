// The main window, driven headless: its design, its keyboard, and whole conversions through
// the open dialogs and the message boxes.

#include "Unit1.h"

#include "fixtures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>

namespace {

// Drives a real TFormMain with Qt Test through simulated keys, clicks and the modal windows they
// open. A click that opens a dialog or box returns only when that window has closed, so a test
// queues its answers in TModals first and a timer gives them while the click is still waiting.
// init makes a new window and a new TModals for each test or data row, and cleanup fails the test
// if a window came unexpectedly or an answer was not used. Conversions read generated font pairs
// from temporary folders and are compared with the fixtures' plain merge.
const QString DefaultFontText = QString::fromStdString(DefaultFont);
const QString DefaultTextureText = QString::fromStdString(DefaultTexture);

// What a message box showed.
struct TBoxSeen {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    // The frame's place while the box was still open; the conversion test uses it to check that
    // the box is centred.
    QRect Geometry;
    qsizetype Buttons = 0;
};

// Answers the modal windows that a test's actions open: each in turn gets the next handler,
// and one that no handler expects is recorded and closed, so a test never hangs on it. A handler
// returns whether it is done; one that is not (a file dialog still loading its folder) is
// called again at the next poll.
class TModals : public QObject {
public:
    using THandler = std::function<bool(QWidget*)>;

    // The timer also fires inside the event loop that a modal window runs, which is what lets a
    // test answer a window while its own code is blocked in click().
    TModals()
    {
        connect(&FTimer, &QTimer::timeout, this, &TModals::Poll);
        FTimer.start(PollMilliseconds);
    }

    // Call this before the action that opens the window: with the queue empty, the next poll
    // rejects the window as unexpected. Whatever a handler captures by reference must live until
    // it has run.
    void Then(THandler handler) { FHandlers.push_back(std::move(handler)); }
    // Also true once a handler has been dropped after too many tries, so tests check the outcome
    // as well.
    bool AllAnswered() const { return FHandlers.empty(); }

    // Object name and title of each window that came with no handler waiting; cleanup fails the
    // test if there is one.
    QStringList Unexpected;

private:
    static constexpr int PollMilliseconds = 5;
    // Unsuccessful polls allowed to one handler: 2000 at 5 ms each, so at least 10 seconds before
    // it is given up.
    static constexpr int MostTries = 2000;

    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (FHandlers.empty()) {
            Unexpected << modal->objectName() + " " + modal->windowTitle();
            // Rejecting the window lets the blocked action return, so the test goes on and cleanup
            // can report the name.
            qobject_cast<QDialog*>(modal)->reject();
            return;
        }
        // The handler leaves the queue only after it has returned, so it is not destroyed while
        // running. When it is given up, its window stays open; the next poll passes that window to
        // the following handler or, if there is none, records and rejects it.
        if (FHandlers.front()(modal) || ++FTries > MostTries) {
            FHandlers.pop_front();
            FTries = 0;
        }
    }

    QTimer FTimer;
    std::deque<THandler> FHandlers;
    // Unsuccessful polls of the handler now at the front; back to 0 when the next one takes its
    // place.
    int FTries = 0;
};

TModals::THandler ChooseFile(const QString& dialogName, const QString& path)
{
    // Name and path are captured by value, because the handler runs after ChooseFile has returned.
    // With another window open it keeps returning false, and so warns at each poll until TModals
    // gives it up.
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || dialog->objectName() != dialogName) {
            qWarning() << "expected" << dialogName << "but" << modal->objectName() << "opened";
            return false;
        }
        // Typed as a user would (selectFile leaves a focused name box as it is); typing drops
        // the file that the dialog offered, which the name box does only while it has the focus.
        for (const char* view : {"listView", "treeView"})
            dialog->findChild<QAbstractItemView*>(view)->clearSelection();
        // The views and the name box are looked up by the object names they have inside Qt's own
        // file dialog. A native dialog has no such children, so this relies on the attribute set
        // in initMain.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        // QFileDialog declares accept() protected while QDialog has it public. The call is
        // virtual, so the cast still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
        // accept() can leave the dialog open; returning false then makes the next poll type the
        // path and accept again.
        return !dialog->isVisible();
    };
}

TModals::THandler Cancel(const QString& dialogName)
{
    // Whatever dialog is open gets rejected, so the test is not blocked. The handler counts as
    // done only if it was the expected one; otherwise it stays queued and AllAnswered() remains
    // false.
    return [=](QWidget* modal) {
        if (modal->objectName() != dialogName)
            qWarning() << "expected" << dialogName << "but" << modal->objectName() << "opened";
        qobject_cast<QDialog*>(modal)->reject();
        return modal->objectName() == dialogName;
    };
}

// Records the box, then closes it with key (Enter, Esc) or a click on its OK button.
TModals::THandler ReadBox(TBoxSeen& seen, int key = 0)
{
    // seen is held by reference, so the caller's TBoxSeen must outlive the handler. It is filled
    // before the box closes, and a key of 0 means a click on OK.
    return [&seen, key](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        seen = {box->windowTitle(), box->text(), box->icon(), box->frameGeometry(), box->buttons().size()};
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            box->button(QMessageBox::Ok)->click();
        return !box->isVisible();
    };
}

template <typename TWidget = QWidget>
TWidget* Find(const QWidget& form, const char* name)
{
    // Looks through children at every depth and needs both the name and the type to match. A miss
    // ends the whole program through qFatal, so callers use the result without a null check.
    auto* widget = form.findChild<TWidget*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no component %s", name);
    return widget;
}

// widget must be one of the four kinds tried here: the last cast is not checked, so another kind
// would give a null pointer.
QString TextOf(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (auto* button = qobject_cast<const QPushButton*>(widget))
        return button->text();
    return qobject_cast<const QPlainTextEdit*>(widget)->toPlainText();
}

QStringList LogLines(const QWidget& form)
{
    const QString text = Find<QPlainTextEdit>(form, "Memo1")->toPlainText();
    // Splitting an empty text would give a list with one empty line, so an empty log is handled
    // apart; tests rely on isEmpty() for "nothing was logged".
    return text.isEmpty() ? QStringList() : text.split('\n');
}

QStringList QtLines(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const auto& line : lines)
        list << QString::fromStdString(line);
    return list;
}

// The stops that Tab makes, in order and starting from the first focus. The four boxes for the
// loaded files are disabled and therefore missing here, although they are in the focus chain that
// creationAndTabOrder reads.
const char* const TabOrder[] = {"ButtonOpenNormal",    "ButtonOpenKanji", "EditFileFntGenerate",
                                "EditFileTexGenerate", "ButtonGenerate",  "Memo1"};

} // namespace

// Qt Test runs the private slots as tests, in the order of their declaration. A slot ending in
// _data fills the table for the test of the same name, which then runs once per row with init and
// cleanup around each run.
class TestFormMain : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it creates the application object. Without the attribute a
    // platform could show its own file dialog, which TModals could not see or answer.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

private slots:
    void init();
    void cleanup();

    void windowSettings();
    void componentTable_data();
    void componentTable();
    void creationAndTabOrder();

    void focusStartsOnOpenNormalAndTabCycles();
    void tabSelectsAnOutputNameAndAClickDoesNot();
    void acceleratorKeys_data();
    void acceleratorKeys();
    void enterAndEscapeDoNothingOffAButton();
    void cursorKeysOnAButtonMoveTheFocus_data();
    void cursorKeysOnAButtonMoveTheFocus();
    void logViewIsReadOnlyAndFollowsItsLastLine();

    void openDialogs();
    void wholeConversionThroughTheWindow();
    void relativeOutputNamesGoBesideTheProgram();
    void failedReplacementKeepsTheOldPairAndTheWindowCarriesOn();
    void failedOpenKeepsTheRowAndShowsTheError();
    void typedNameThatDoesNotExistFailsToOpen();
    void cancellingADialogChangesNothing();

    void closingAsksNothing();

private:
    void Open(const char* button, const QString& dialog, const std::string& path);
    void Show();
    void GiveActivationBack();
    void PairsIn(const TTempFolder& folder);

    std::unique_ptr<TFormMain> FForm;
    std::unique_ptr<TModals> FModals;
    // One test object serves the whole run, so these inputs are built once and shared; tests must
    // only read them. The sizes differ, so the size lines in the log tell the two fonts apart.
    TBytes NormalFont = MakeFont("normal_tex", 1, 15000);
    TBytes KanjiFont = MakeFont("kanji_tex", 2, 14700);
    TBytes NormalTexture = PatternBytes(NormalTextureSize, 3);
    TBytes KanjiTexture = PatternBytes(KanjiTextureSize, 4);
};

void TestFormMain::init()
{
    FModals = std::make_unique<TModals>();
    FForm = std::make_unique<TFormMain>();
}

void TestFormMain::cleanup()
{
    // A failed check returns at once and skips the resets below; the next init then replaces both
    // objects.
    QVERIFY2(FModals->Unexpected.isEmpty(), qPrintable(FModals->Unexpected.join(", ")));
    QVERIFY(FModals->AllAnswered());
    FForm.reset();
    FModals.reset();
}

void TestFormMain::Show()
{
    FForm->show();
    // Keys and focus need an active window. A failed QVERIFY in a helper marks the test as failed
    // but returns from the helper only, so the calling test still runs on.
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
}

// The texture names here match the texture-name fields of the fonts plus .tex; otherwise the loads
// would fail.
void TestFormMain::PairsIn(const TTempFolder& folder)
{
    WriteFontPair(folder, "normal.fnt", NormalFont, "normal_tex.tex", NormalTexture);
    WriteFontPair(folder, "kanji.fnt", KanjiFont, "kanji_tex.tex", KanjiTexture);
}

void TestFormMain::Open(const char* button, const QString& dialog, const std::string& path)
{
    // For loads that succeed: a failed one would open an error box that no handler expects. The
    // window must be shown already, because GiveActivationBack waits for it to become active.
    FModals->Then(ChooseFile(dialog, QString::fromStdString(path)));
    Find<QPushButton>(*FForm, button)->click();
    QVERIFY(FModals->AllAnswered());
    GiveActivationBack();
}

// Offscreen there is no window manager to make the window active again after a dialog or box.
void TestFormMain::GiveActivationBack()
{
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
}

void TestFormMain::windowSettings()
{
    Show();
    QCOMPARE(FForm->windowTitle(), "Quellgard Font Convertor Ver.0.01");
    QCOMPARE(FForm->geometry(), QRect(207, 107, 680, 376));
    // Equal minimum and maximum sizes fix the window at 680 x 376, although the maximize hint is
    // set as well.
    QCOMPARE(FForm->minimumSize(), QSize(680, 376));
    QCOMPARE(FForm->maximumSize(), QSize(680, 376));
    QVERIFY(FForm->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(FForm->windowFlags() & Qt::WindowMaximizeButtonHint);
    QCOMPARE(FForm->font().families().first(), "MS UI Gothic");
    QVERIFY(FForm->font().families().contains("IPAPGothic"));
    QCOMPARE(FForm->font().pixelSize(), 12);
    // The requested families may not be installed. QFontInfo tells which font is really used, and
    // one of these four must be.
    QVERIFY(QStringList({"MS UI Gothic", "IPAPGothic", "IPAGothic", "Noto Sans CJK JP"})
                .contains(QFontInfo(FForm->font()).family()));
    QCOMPARE(FForm->palette().color(QPalette::Window), FForm->palette().color(QPalette::Button));
    QVERIFY(FForm->autoFillBackground());
    // The controls must show the window's font and not one of their own.
    QCOMPARE(Find(*FForm, "ButtonGenerate")->font(), FForm->font());
    QCOMPARE(Find(*FForm, "Memo1")->font(), FForm->font());
}

void TestFormMain::componentTable_data()
{
    // The row's name is the object name of the component, and the test finds the widget by it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");

    // For a label only the position of this rectangle is compared; its size depends on the
    // installed font.
    QTest::newRow("LabelFileNormal") << "QLabel" << QRect(8, 8, 59, 12) << "FontNormal" << true;
    QTest::newRow("LabelFileKanji") << "QLabel" << QRect(8, 40, 48, 12) << "FontKanji" << true;
    QTest::newRow("LabelFileGenerate") << "QLabel" << QRect(8, 72, 69, 12) << "FontGenerate" << true;
    QTest::newRow("EditFileFntNormal") << "QLineEdit" << QRect(88, 8, 249, 20) << "" << false;
    QTest::newRow("EditFileFntKanji") << "QLineEdit" << QRect(88, 40, 249, 20) << "" << false;
    QTest::newRow("EditFileFntGenerate") << "QLineEdit" << QRect(88, 72, 249, 20) << DefaultFontText << true;
    QTest::newRow("ButtonGenerate") << "QPushButton" << QRect(600, 96, 75, 25) << "&Generate" << true;
    QTest::newRow("EditFileTexNormal") << "QLineEdit" << QRect(344, 8, 249, 20) << "" << false;
    QTest::newRow("EditFileTexKanji") << "QLineEdit" << QRect(344, 40, 249, 20) << "" << false;
    QTest::newRow("EditFileTexGenerate") << "QLineEdit" << QRect(344, 72, 249, 20) << DefaultTextureText << true;
    QTest::newRow("ButtonOpenNormal") << "QPushButton" << QRect(600, 8, 75, 25) << "&OpenNormal" << true;
    QTest::newRow("ButtonOpenKanji") << "QPushButton" << QRect(600, 40, 75, 25) << "Open&Kanji" << true;
    QTest::newRow("Memo1") << "QPlainTextEdit" << QRect(16, 136, 641, 233) << "" << true;
}

void TestFormMain::componentTable()
{
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    const QWidget* widget = Find(*FForm, QTest::currentDataTag());
    QCOMPARE(widget->metaObject()->className(), kind);
    // A label must sit at its exact position and be large enough to show its text uncut; the other
    // kinds must match the whole rectangle.
    if (kind == "QLabel") {
        QCOMPARE(widget->pos(), geometry.topLeft());
        QVERIFY(widget->width() >= widget->fontMetrics().horizontalAdvance(text));
        QVERIFY(widget->height() >= widget->fontMetrics().height());
    } else {
        QCOMPARE(widget->geometry(), geometry);
    }
    QCOMPARE(TextOf(widget), text);
    QCOMPARE(widget->isEnabled(), enabled);
    // QLineEdit stops at 32767 characters by default. Asking for at least 1 << 30 = 1073741824
    // makes sure that the form has lifted this limit.
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        QVERIFY(edit->maxLength() >= 1 << 30);
}

void TestFormMain::creationAndTabOrder()
{
    QStringList created;
    // children() lists the children in the order they were created. The two file dialogs are
    // widgets as well, so they close the list.
    for (const QObject* child : FForm->children())
        if (child->isWidgetType())
            created << child->objectName();
    QCOMPARE(created, QStringList({"LabelFileNormal", "LabelFileKanji", "LabelFileGenerate", "EditFileFntNormal",
                                   "EditFileFntKanji", "EditFileFntGenerate", "ButtonGenerate", "EditFileTexNormal",
                                   "EditFileTexKanji", "EditFileTexGenerate", "ButtonOpenNormal", "ButtonOpenKanji",
                                   "Memo1", "OpenDialogFileFntNormal", "OpenDialogFileFntKanji"}));

    QStringList chain;
    QWidget* widget = Find(*FForm, "ButtonOpenNormal");
    // The focus chain is a ring, so the walk stops when it is back at the first button. The limit
    // of 20 ends it even if that button is never met again.
    do {
        chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != Find(*FForm, "ButtonOpenNormal") && chain.size() < 20);
    // The chain also runs through widgets that are no tab stops of interest, such as the labels
    // and the form itself. What is kept includes the four disabled boxes, which lie between
    // ButtonGenerate and Memo1.
    chain.removeIf([](const QString& name) { return !name.startsWith("Button") && !name.startsWith("Edit") &&
                                                    name != "Memo1"; });
    QCOMPARE(chain, QStringList({"ButtonOpenNormal", "ButtonOpenKanji", "EditFileFntGenerate", "EditFileTexGenerate",
                                 "ButtonGenerate", "EditFileFntNormal", "EditFileTexNormal", "EditFileFntKanji",
                                 "EditFileTexKanji", "Memo1"}));
}

void TestFormMain::focusStartsOnOpenNormalAndTabCycles()
{
    Show();
    QCOMPARE(FForm->focusWidget()->objectName(), "ButtonOpenNormal");
    // Six steps for six stops: step 1 expects TabOrder[1], and step 6 expects TabOrder[6 % 6], the
    // first again, which proves the wrap.
    for (std::size_t step = 1; step <= std::size(TabOrder); ++step) {
        QTest::keyClick(FForm->focusWidget(), Qt::Key_Tab);
        QCOMPARE(FForm->focusWidget()->objectName(), TabOrder[step % std::size(TabOrder)]);
    }
    // Backwards from the first stop: step 6 expects TabOrder[5], the log, and step 1 ends on
    // TabOrder[0].
    for (std::size_t step = std::size(TabOrder); step > 0; --step) {
        QTest::keyClick(FForm->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(FForm->focusWidget()->objectName(), TabOrder[step - 1]);
    }
}

void TestFormMain::tabSelectsAnOutputNameAndAClickDoesNot()
{
    Show();
    auto* fontName = Find<QLineEdit>(*FForm, "EditFileFntGenerate");
    auto* textureName = Find<QLineEdit>(*FForm, "EditFileTexGenerate");
    QTest::mouseClick(textureName, Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(FForm->focusWidget(), textureName);
    QVERIFY(!textureName->hasSelectedText());

    // ButtonOpenKanji is the stop just before the font name, so a single Tab enters that box by
    // keyboard.
    Find(*FForm, "ButtonOpenKanji")->setFocus();
    QTest::keyClick(FForm->focusWidget(), Qt::Key_Tab);
    QCOMPARE(FForm->focusWidget(), fontName);
    QCOMPARE(fontName->selectedText(), DefaultFontText);
    QTest::keyClick(fontName, Qt::Key_Tab);
    QCOMPARE(textureName->selectedText(), DefaultTextureText);
}

void TestFormMain::acceleratorKeys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // What the key must bring up: a file dialog by its object name, the error box, or nothing if
    // the text is empty.
    QTest::addColumn<QString>("opens");

    const int alt = Qt::AltModifier;
    const int none = Qt::NoModifier;
    QTest::newRow("Alt+O in an output box") << "EditFileFntGenerate" << int(Qt::Key_O) << alt << "OpenDialogFileFntNormal";
    QTest::newRow("Alt+K in the log") << "Memo1" << int(Qt::Key_K) << alt << "OpenDialogFileFntKanji";
    // With no font loaded, Generate answers with an error box, which serves here as the sign that
    // the button was pressed.
    QTest::newRow("Alt+G on a button") << "ButtonOpenNormal" << int(Qt::Key_G) << alt << "error box";
    // On a button the bare letter is enough, while the last row shows that in an output box the
    // same kind of key is typed as text.
    QTest::newRow("K on a button") << "ButtonOpenNormal" << int(Qt::Key_K) << none << "OpenDialogFileFntKanji";
    QTest::newRow("O on a button") << "ButtonGenerate" << int(Qt::Key_O) << none << "OpenDialogFileFntNormal";
    QTest::newRow("G on a button") << "ButtonOpenKanji" << int(Qt::Key_G) << none << "error box";
    QTest::newRow("Enter on a button") << "ButtonOpenKanji" << int(Qt::Key_Return) << none << "OpenDialogFileFntKanji";
    QTest::newRow("Enter on Generate") << "ButtonGenerate" << int(Qt::Key_Return) << none << "error box";
    QTest::newRow("Space on a button") << "ButtonOpenNormal" << int(Qt::Key_Space) << none << "OpenDialogFileFntNormal";
    QTest::newRow("O in an output box types") << "EditFileTexGenerate" << int(Qt::Key_O) << none << "";
}

void TestFormMain::acceleratorKeys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, opens);
    Show();
    QWidget* focused = Find(*FForm, focus.toLatin1().constData());
    focused->setFocus();
    TBoxSeen box;
    if (opens == "error box")
        FModals->Then(ReadBox(box));
    else if (!opens.isEmpty())
        FModals->Then(Cancel(opens));

    QTest::keyClick(focused, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The press may take effect only after keyClick has returned, so this keeps the events running
    // until the window was answered. In a row that opens nothing the queue is empty and the check
    // passes at once.
    QTRY_VERIFY(FModals->AllAnswered());
    if (opens == "error box")
        QCOMPARE(box.Text, "No normal font is loaded: open one before Generate.");
    // The letter must have reached the box as text and not have been taken as a shortcut.
    if (opens.isEmpty())
        QVERIFY(Find<QLineEdit>(*FForm, "EditFileTexGenerate")->text().endsWith('o'));
    // Neither a cancelled dialog nor a refused Generate writes to the log.
    QVERIFY(LogLines(*FForm).isEmpty());
}

void TestFormMain::enterAndEscapeDoNothingOffAButton()
{
    Show();
    for (const char* name : {"EditFileFntGenerate", "EditFileTexGenerate", "Memo1"}) {
        QWidget* widget = Find(*FForm, name);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Return);
        QTest::keyClick(widget, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(widget, Qt::Key_Escape);
        QCOMPARE(FForm->focusWidget(), widget);
    }
    QTest::keyClick(Find(*FForm, "ButtonOpenNormal"), Qt::Key_Escape);
    // Gives late effects time to show. A window opened by one of these keys would be found by the
    // 5 ms poll and fail the test in cleanup.
    QTest::qWait(50);
    QVERIFY(FForm->isVisible());
    QCOMPARE(TextOf(Find(*FForm, "EditFileFntGenerate")), DefaultFontText);
    QVERIFY(LogLines(*FForm).isEmpty());
}

void TestFormMain::cursorKeysOnAButtonMoveTheFocus_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::newRow("Right") << "ButtonOpenNormal" << int(Qt::Key_Right) << "ButtonOpenKanji";
    QTest::newRow("Down") << "ButtonOpenKanji" << int(Qt::Key_Down) << "EditFileFntGenerate";
    // From the first stop Left goes round to the last one, the log.
    QTest::newRow("Left wraps") << "ButtonOpenNormal" << int(Qt::Key_Left) << "Memo1";
    QTest::newRow("Up") << "ButtonGenerate" << int(Qt::Key_Up) << "EditFileTexGenerate";
    // In the focus chain the four disabled boxes come after ButtonGenerate; the cursor key must
    // pass over them to the log.
    QTest::newRow("Right past the disabled boxes") << "ButtonGenerate" << int(Qt::Key_Right) << "Memo1";
}

void TestFormMain::cursorKeysOnAButtonMoveTheFocus()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    Show();
    QWidget* button = Find(*FForm, from.toLatin1().constData());
    button->setFocus();
    QTest::keyClick(button, Qt::Key(key));
    QCOMPARE(FForm->focusWidget()->objectName(), to);
}

void TestFormMain::logViewIsReadOnlyAndFollowsItsLastLine()
{
    TTempFolder fonts;
    PairsIn(fonts);
    Show();
    auto* memo = Find<QPlainTextEdit>(*FForm, "Memo1");
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(memo->textInteractionFlags() & Qt::TextSelectableByKeyboard);

    for (int load = 0; load < 4; ++load)
        Open("ButtonOpenNormal", "OpenDialogFileFntNormal", fonts.Path("normal.fnt"));
    // Four loads of eight lines each.
    QCOMPARE(LogLines(*FForm).size(), 32);
    // The log must be longer than the view; otherwise value and maximum would both be 0 and the
    // next check would prove nothing.
    QVERIFY(memo->verticalScrollBar()->maximum() > 0);
    QCOMPARE(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());

    memo->setFocus();
    const QString before = memo->toPlainText();
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClick(memo, Qt::Key_A);
    QCOMPARE(memo->toPlainText(), before);
    memo->selectAll();
    QVERIFY(memo->textCursor().hasSelection());
    // Even with everything selected Tab must not replace the text but leave the log, and from the
    // last stop that leads to the first button.
    QTest::keyClick(memo, Qt::Key_Tab);
    QCOMPARE(FForm->focusWidget()->objectName(), "ButtonOpenNormal");
}

// What a shown file dialog lists in folder once it has read it.
QStringList Listed(QFileDialog* dialog, const QString& folder)
{
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!model)
        return {"no file system model"};
    // Qt reads the folder in the background, so the rows arrive later and are waited for, at most
    // 5 seconds. Failures come back as a one-entry list, which makes the caller's comparison fail
    // and print the reason.
    dialog->setDirectory(folder);
    const QModelIndex index = model->index(folder);
    QStringList names;
    if (!QTest::qWaitFor([&] { return model->rowCount(index) > 0; }, 5000))
        return {"the folder was not read"};
    for (int row = 0; row < model->rowCount(index); ++row)
        names << model->index(row, 0, index).data().toString();
    // Sorting goes by character code, so capitals come first: B.FNT stands before a.fnt in the
    // expected list.
    names.sort();
    return names;
}

void TestFormMain::openDialogs()
{
    TTempFolder fonts;
    // Three names end in .fnt in different cases and must be listed; d.txt and e.fnt.bak must not.
    for (const char* name : {"a.fnt", "B.FNT", "c.Fnt", "d.txt", "e.fnt.bak"})
        WriteFile(fonts.Path(name), {});
    Show();
    for (const char* button : {"ButtonOpenNormal", "ButtonOpenKanji"}) {
        QStringList listed;
        QFileDialog* shown = nullptr;
        // Capturing the locals by reference works because click() below returns only after this
        // handler has run.
        FModals->Then([&](QWidget* modal) {
            shown = qobject_cast<QFileDialog*>(modal);
            listed = Listed(shown, QString::fromStdString(fonts.Folder()));
            shown->reject();
            return true;
        });
        Find<QPushButton>(*FForm, button)->click();
        // The dialog belongs to the form and outlives its closing, so its settings can still be
        // read here.
        QVERIFY(shown);
        QCOMPARE(shown->parent(), FForm.get());
        QCOMPARE(shown->nameFilters(), QStringList{"Quellgard fnt files (*.fnt)"});
        // AnyFile lets the user enter a name that does not exist; the error then comes from the
        // load, as typedNameThatDoesNotExistFailsToOpen shows.
        QCOMPARE(shown->fileMode(), QFileDialog::AnyFile);
        QCOMPARE(shown->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(listed, QStringList({"B.FNT", "a.fnt", "c.Fnt"}));
        GiveActivationBack();
    }

    // The dialog offers the path chosen last.
    TTempFolder pairs;
    PairsIn(pairs);
    // A real pair is needed, since Open allows for no error box. The dialog is then opened a
    // second time only to read what it offers.
    Open("ButtonOpenKanji", "OpenDialogFileFntKanji", pairs.Path("kanji.fnt"));
    QString offered;
    FModals->Then([&](QWidget* modal) {
        offered = qobject_cast<QFileDialog*>(modal)->selectedFiles().value(0);
        qobject_cast<QDialog*>(modal)->reject();
        return true;
    });
    Find<QPushButton>(*FForm, "ButtonOpenKanji")->click();
    QCOMPARE(offered, QString::fromStdString(pairs.Path("kanji.fnt")));
}

void TestFormMain::wholeConversionThroughTheWindow()
{
    TTempFolder fonts, output;
    PairsIn(fonts);
    Show();
    Open("ButtonOpenNormal", "OpenDialogFileFntNormal", fonts.Path("normal.fnt"));
    Open("ButtonOpenKanji", "OpenDialogFileFntKanji", fonts.Path("kanji.fnt"));
    QCOMPARE(TextOf(Find(*FForm, "EditFileFntNormal")), "normal.fnt");
    QCOMPARE(TextOf(Find(*FForm, "EditFileTexNormal")), "normal_tex.tex");
    QCOMPARE(TextOf(Find(*FForm, "EditFileFntKanji")), "kanji.fnt");
    QCOMPARE(TextOf(Find(*FForm, "EditFileTexKanji")), "kanji_tex.tex");
    auto expectedLog = LoadLogLines("normal.fnt", NormalFont.size(), "normal_tex.tex", NormalTexture.size());
    const auto kanjiLog = LoadLogLines("kanji.fnt", KanjiFont.size(), "kanji_tex.tex", KanjiTexture.size());
    expectedLog.insert(expectedLog.end(), kanjiLog.begin(), kanjiLog.end());
    QCOMPARE(LogLines(*FForm), QtLines(expectedLog));

    auto* fontName = Find<QLineEdit>(*FForm, "EditFileFntGenerate");
    auto* textureName = Find<QLineEdit>(*FForm, "EditFileTexGenerate");
    fontName->setText(QString::fromStdString(output.Path("merged.fnt")));
    textureName->setText(QString::fromStdString(output.Path("merged.tex")));
    TBoxSeen box;
    // Escape must close the box although it has just the one button; the second Generate below
    // closes its box with Enter.
    FModals->Then(ReadBox(box, Qt::Key_Escape));
    Find<QPushButton>(*FForm, "ButtonGenerate")->click();
    QVERIFY(FModals->AllAnswered());

    QCOMPARE(box.Title, "情報");
    QCOMPARE(box.Text, "\nGenerate successful.");
    QCOMPARE(box.Icon, QMessageBox::Information);
    QCOMPARE(box.Buttons, 1);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A small tolerance for rounding: the horizontal and vertical distances between the centres
    // may add up to 4 pixels.
    QVERIFY2((box.Geometry.center() - screen.center()).manhattanLength() <= 4, "the box is centred on the screen");
    // With a full output path the font's texture-name field must hold just merged, without folder
    // or extension.
    QVERIFY(ReadFile(output.Path("merged.fnt")) == ExpectedMergedFont(NormalFont, KanjiFont, "merged"));
    QVERIFY(ReadFile(output.Path("merged.tex")) == ExpectedMergedTexture(NormalTexture, KanjiTexture));
    // The log is the same as before, so Generate itself adds no lines.
    QCOMPARE(LogLines(*FForm), QtLines(expectedLog));

    GiveActivationBack();
    // The second Generate goes over the pair written before and starts from Alt+G instead of a
    // click.
    FModals->Then(ReadBox(box, Qt::Key_Return));
    QTest::keyClick(FForm.get(), Qt::Key_G, Qt::AltModifier);
    QTRY_VERIFY(FModals->AllAnswered());
    QCOMPARE(box.Text, "\nGenerate successful.");
}

// An append-only old font may be written but not replaced: the texture, replaced first, is put
// back, the error box says which output failed, and the next Generate works.
void TestFormMain::failedReplacementKeepsTheOldPairAndTheWindowCarriesOn()
{
    TTempFolder fonts, output;
    PairsIn(fonts);
    // Content that no merge would give, so it shows at the end whether the old files are still
    // there.
    const TBytes old(64, 0xEE);
    WriteFile(output.Path("merged.fnt"), old);
    WriteFile(output.Path("merged.tex"), old);
    const std::string stuck = "chattr +a '" + output.Path("merged.fnt") + "'";
    // A nonzero status means that the attribute was not set, so the test can stop here with
    // nothing to undo.
    if (std::system((stuck + " 2>/dev/null").c_str()) != 0)
        QSKIP("chattr +a needs root and a file system that has it");
    Show();
    Open("ButtonOpenNormal", "OpenDialogFileFntNormal", fonts.Path("normal.fnt"));
    Open("ButtonOpenKanji", "OpenDialogFileFntKanji", fonts.Path("kanji.fnt"));
    Find<QLineEdit>(*FForm, "EditFileFntGenerate")->setText(QString::fromStdString(output.Path("merged.fnt")));
    Find<QLineEdit>(*FForm, "EditFileTexGenerate")->setText(QString::fromStdString(output.Path("merged.tex")));

    TBoxSeen error;
    FModals->Then(ReadBox(error));
    Find<QPushButton>(*FForm, "ButtonGenerate")->click();
    QVERIFY(FModals->AllAnswered());
    // The attribute is taken off before the files are compared: a failed comparison returns at
    // once, and a file still marked could not be deleted with its folder. The second Generate
    // needs it off too.
    QCOMPARE(std::system(("chattr -a '" + output.Path("merged.fnt") + "'").c_str()), 0);
    QCOMPARE(error.Icon, QMessageBox::Critical);
    QCOMPARE(error.Text, QString::fromStdString("ファイル " + output.Path("merged.fnt") + " を作成できません."));
    QVERIFY(ReadFile(output.Path("merged.fnt")) == old);
    QVERIFY(ReadFile(output.Path("merged.tex")) == old);
    // Nothing but the two old files may remain, so no half-made output or helper file either.
    QCOMPARE(output.Entries(), (std::vector<std::string>{"merged.fnt", "merged.tex"}));

    GiveActivationBack();
    TBoxSeen success;
    // The fonts are not opened again: the failed Generate must have kept both loads.
    FModals->Then(ReadBox(success));
    Find<QPushButton>(*FForm, "ButtonGenerate")->click();
    QVERIFY(FModals->AllAnswered());
    QCOMPARE(success.Title, "情報");
    QVERIFY(ReadFile(output.Path("merged.fnt")) == ExpectedMergedFont(NormalFont, KanjiFont, "merged"));
}

void TestFormMain::relativeOutputNamesGoBesideTheProgram()
{
    TTempFolder fonts;
    PairsIn(fonts);
    Show();
    // The process number keeps the names apart from those of another run, because these files go
    // to the program's own folder and not to a temporary one.
    const QString stem = QStringLiteral("form-main-test-%1").arg(QCoreApplication::applicationPid());
    const std::string folder = QCoreApplication::applicationDirPath().toStdString() + "/";
    const std::string font = folder + stem.toStdString() + ".fnt";
    const std::string texture = folder + stem.toStdString() + ".tex";
    Open("ButtonOpenNormal", "OpenDialogFileFntNormal", fonts.Path("normal.fnt"));
    Open("ButtonOpenKanji", "OpenDialogFileFntKanji", fonts.Path("kanji.fnt"));
    Find<QLineEdit>(*FForm, "EditFileFntGenerate")->setText(stem + ".fnt");
    Find<QLineEdit>(*FForm, "EditFileTexGenerate")->setText(stem + ".tex");
    TBoxSeen box;
    FModals->Then(ReadBox(box));
    Find<QPushButton>(*FForm, "ButtonGenerate")->click();

    // Both results are worked out and the files removed before the first QVERIFY, which returns on
    // failure and would leave them lying beside the program. A missing file is not read, and
    // removing it does no harm.
    const bool written = std::filesystem::exists(font) && std::filesystem::exists(texture);
    const bool exact = written && ReadFile(font) == ExpectedMergedFont(NormalFont, KanjiFont, stem.toStdString());
    std::filesystem::remove(font);
    std::filesystem::remove(texture);
    QVERIFY(written);
    QVERIFY(exact);
}

void TestFormMain::failedOpenKeepsTheRowAndShowsTheError()
{
    TTempFolder fonts;
    PairsIn(fonts);
    // The font itself can be read, but its field names missing_tex.tex, which does not exist, so
    // the load fails halfway.
    WriteFile(fonts.Path("broken.fnt"), MakeFont("missing_tex", 5, 15000));
    Show();
    Open("ButtonOpenNormal", "OpenDialogFileFntNormal", fonts.Path("normal.fnt"));

    TBoxSeen box;
    // Two answers for one click: the file dialog, then the error box that the failed load brings
    // up. Open would queue only the first.
    FModals->Then(ChooseFile("OpenDialogFileFntNormal", QString::fromStdString(fonts.Path("broken.fnt"))));
    FModals->Then(ReadBox(box));
    Find<QPushButton>(*FForm, "ButtonOpenNormal")->click();
    QVERIFY(FModals->AllAnswered());

    QCOMPARE(box.Title, "Quellgard Font Convertor Ver.0.01");
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Buttons, 1);
    // The window ends the message with a full stop, which the command-line tool's message does not
    // have.
    QCOMPARE(box.Text, "ファイル missing_tex.tex は開けません.");
    const auto loaded = LoadLogLines("normal.fnt", NormalFont.size(), "normal_tex.tex", NormalTexture.size());
    // Only the first four lines are used, those logged before the texture is opened, so the empty
    // name and the size 0 do not matter.
    const auto failed = LoadLogLines("broken.fnt", 15000, "", 0);
    QCOMPARE(LogLines(*FForm), QtLines(loaded) + QtLines({failed.begin(), failed.begin() + 4}));
    QCOMPARE(TextOf(Find(*FForm, "EditFileFntNormal")), "normal.fnt");
    QCOMPARE(TextOf(Find(*FForm, "EditFileTexNormal")), "normal_tex.tex");

    // The window carries on: the previous load still generates.
    TTempFolder output;
    Open("ButtonOpenKanji", "OpenDialogFileFntKanji", fonts.Path("kanji.fnt"));
    Find<QLineEdit>(*FForm, "EditFileFntGenerate")->setText(QString::fromStdString(output.Path("m.fnt")));
    Find<QLineEdit>(*FForm, "EditFileTexGenerate")->setText(QString::fromStdString(output.Path("m.tex")));
    FModals->Then(ReadBox(box));
    Find<QPushButton>(*FForm, "ButtonGenerate")->click();
    QCOMPARE(box.Text, "\nGenerate successful.");
    // The merge must use the normal font loaded at first, not the one whose load failed.
    QVERIFY(ReadFile(output.Path("m.fnt")) == ExpectedMergedFont(NormalFont, KanjiFont, "m"));
}

void TestFormMain::typedNameThatDoesNotExistFailsToOpen()
{
    TTempFolder fonts;
    const std::string missing = fonts.Path("not-there.fnt");
    TBoxSeen box;
    FModals->Then(ChooseFile("OpenDialogFileFntKanji", QString::fromStdString(missing)));
    FModals->Then(ReadBox(box));
    Find<QPushButton>(*FForm, "ButtonOpenKanji")->click();
    QVERIFY(FModals->AllAnswered());
    QCOMPARE(box.Text, QString::fromStdString("ファイル " + missing + " は開けません."));
    // The font could not be opened at all, so the log stops after its first line.
    QCOMPARE(LogLines(*FForm), QStringList{"Loading..."});
    QCOMPARE(TextOf(Find(*FForm, "EditFileFntKanji")), "");
}

void TestFormMain::cancellingADialogChangesNothing()
{
    Show();
    FModals->Then(Cancel("OpenDialogFileFntNormal"));
    Find<QPushButton>(*FForm, "ButtonOpenNormal")->click();
    FModals->Then(Cancel("OpenDialogFileFntKanji"));
    Find<QPushButton>(*FForm, "ButtonOpenKanji")->click();
    QVERIFY(FModals->AllAnswered());
    QVERIFY(LogLines(*FForm).isEmpty());
    for (const char* name : {"EditFileFntNormal", "EditFileTexNormal", "EditFileFntKanji", "EditFileTexKanji"})
        QCOMPARE(TextOf(Find(*FForm, name)), "");
}

void TestFormMain::closingAsksNothing()
{
    Show();
    // No answer is queued, so a question on closing would be recorded as unexpected and fail the
    // test in cleanup.
    QVERIFY(FForm->close());
    QVERIFY(!FForm->isVisible());
}

// The class with Q_OBJECT is defined in a source file, so the generated .moc file has to be
// included after it for the program to link.
QTEST_MAIN(TestFormMain)
#include "form_main_test.moc"
