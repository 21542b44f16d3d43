/*
 * Builds the main window in code and turns its buttons into calls on a TFontConverter that it
 * owns. Each open button runs its row's file dialog, hands the chosen path to the converter and
 * shows the names that the converter then reports, while Generate goes straight to it. The window
 * also passes itself to the converter as its TSurroundings. Button handlers and the start-up step
 * run inside ReportingFailures, so a std::exception ends in a message box. Names cross between
 * Qt's strings and the converter's std::string through the two FileName overloads.
 */
#include "Unit1.h"

#include "multibyte_text.h"
#include "platform.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <limits>

namespace {

const QString FontFilter = QStringLiteral("Quellgard fnt files (*.fnt)");
const QString InformationCaption = QStringLiteral("情報");

// Designed for 96 pixels per inch; Qt scales the whole design on other screens.
const QRect DesignedGeometry(207, 107, 680, 376);
constexpr int FontPixelSize = 12;
// Tried in order: a later family is used where the earlier ones are not installed.
const QStringList FontFamilies = {"MS UI Gothic", "IPAPGothic", "IPAGothic", "Noto Sans CJK JP"};

// The form becomes the widget's parent and deletes it, so callers keep plain pointers and must not
// delete them. The geometry is relative to the form.
template <typename TWidget>
TWidget* Component(QWidget* form, const char* name, const QRect& geometry)
{
    auto* widget = new TWidget(form);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// Labels size themselves to their caption, so that a substitute for the designed font never
// cuts one off; at the designed font the size is the designed one.
QLabel* Label(QWidget* form, const char* name, const QRect& geometry, const QString& caption)
{
    auto* label = Component<QLabel>(form, name, geometry);
    label->setText(caption);
    label->setAutoFillBackground(true);
    // Replaces the width and height given in geometry; only its position remains.
    label->adjustSize();
    return label;
}

QLineEdit* EditBox(QWidget* form, const char* name, const QRect& geometry, const QString& text, bool enabled)
{
    auto* edit = Component<QLineEdit>(form, name, geometry);
    edit->setText(text);
    edit->setEnabled(enabled);
    // Lifts QLineEdit's default limit of 32767 characters, beyond which it would cut a text off.
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

QPushButton* Button(QWidget* form, const char* name, const QRect& geometry, const QString& caption)
{
    auto* button = Component<QPushButton>(form, name, geometry);
    button->setText(caption);
    button->setAutoDefault(false);
    return button;
}

QFileDialog* OpenDialog(QWidget* form, const char* name)
{
    auto* dialog = new QFileDialog(form);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name that does not exist is accepted; loading it then reports the open error.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(FontFilter);
    // File names on Linux are case-sensitive, but "font.fnt" and "FONT.FNT" are both fonts.
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
    return dialog;
}

// Qt's own dialog, closed by Enter while its name completion is showing, leaves the
// completion popup up to swallow the next key press.
void CloseCompletionPopups(QFileDialog* dialog)
{
    for (QCompleter* completer : dialog->findChildren<QCompleter*>())
        completer->popup()->hide();
}

// The converter takes file names as bytes in the system's file name encoding, not as QString; the
// overload below is the way back.
std::string FileName(const QString& name)
{
    return QFile::encodeName(name).toStdString();
}

QString FileName(const std::string& name)
{
    return QFile::decodeName(QByteArray::fromStdString(name));
}

} // namespace

std::string WithClosingPeriod(std::string message)
{
    const auto last = LastCharacterStart(message);
    // The last character's first byte decides. "Cannot open" ends in 'n' (110, above 46 for '.')
    // and gets a period; "Done." and "Done!" (33) stay as they are. Without the casts, the bytes
    // of a multibyte character would be negative where char is signed, and would get none.
    if (last != std::string::npos && static_cast<unsigned char>(message[last]) > static_cast<unsigned char>('.'))
        message += '.';
    return message;
}

TFormMain::TFormMain()
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(ApplicationTitle);
    QFont font;
    font.setFamilies(FontFamilies);
    // In pixels rather than points, so that the text keeps in step with the geometry, which is
    // also in pixels.
    font.setPixelSize(FontPixelSize);
    setFont(font);
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);
    // Absolute geometry and a fixed size: a maximised window keeps every control where it was.
    setGeometry(DesignedGeometry);
    setFixedSize(DesignedGeometry.size());

    CreateComponents();
    SetTabOrder();
    // Comes after the widgets exist, as a failure opens a box over this window. The exception
    // stops there, so the constructor still completes and the window can be used.
    ReportingFailures([this] { FormCreate(); });
    ButtonOpenNormal->setFocus();
}

// The converter was given a reference to this form, so it goes first, while the child widgets
// still exist; the base class deletes them only after this body.
TFormMain::~TFormMain()
{
    FormDestroy();
}

void TFormMain::CreateComponents()
{
    LabelFileNormal = Label(this, "LabelFileNormal", {8, 8, 59, 12}, "FontNormal");
    LabelFileKanji = Label(this, "LabelFileKanji", {8, 40, 48, 12}, "FontKanji");
    LabelFileGenerate = Label(this, "LabelFileGenerate", {8, 72, 69, 12}, "FontGenerate");
    EditFileFntNormal = EditBox(this, "EditFileFntNormal", {88, 8, 249, 20}, "", false);
    EditFileFntKanji = EditBox(this, "EditFileFntKanji", {88, 40, 249, 20}, "", false);
    EditFileFntGenerate = EditBox(this, "EditFileFntGenerate", {88, 72, 249, 20}, "JaUser_Runic_Glyph_Regular.fnt", true);
    ButtonGenerate = Button(this, "ButtonGenerate", {600, 96, 75, 25}, "&Generate");
    EditFileTexNormal = EditBox(this, "EditFileTexNormal", {344, 8, 249, 20}, "", false);
    EditFileTexKanji = EditBox(this, "EditFileTexKanji", {344, 40, 249, 20}, "", false);
    EditFileTexGenerate =
        EditBox(this, "EditFileTexGenerate", {344, 72, 249, 20}, "JaUser_Runic_Glyph_Regular_0_Lod_A.tex", true);
    ButtonOpenNormal = Button(this, "ButtonOpenNormal", {600, 8, 75, 25}, "&OpenNormal");
    ButtonOpenKanji = Button(this, "ButtonOpenKanji", {600, 40, 75, 25}, "Open&Kanji");

    Memo1 = Component<QPlainTextEdit>(this, "Memo1", {16, 136, 641, 233});
    Memo1->setReadOnly(true);
    // Must follow setReadOnly, which sets these flags itself; this makes sure the log can be
    // selected by keyboard as well as by mouse.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);

    OpenDialogFileFntNormal = OpenDialog(this, "OpenDialogFileFntNormal");
    OpenDialogFileFntKanji = OpenDialog(this, "OpenDialogFileFntKanji");

    // A row holds pointers to its dialog and boxes, so those must be created first. The last
    // member, LastPath, starts empty and is set at the first accepted choice.
    FRowNormal = {OpenDialogFileFntNormal, EditFileFntNormal, EditFileTexNormal, &TFontConverter::OpenNormal,
                  &TFontConverter::FileFntNormal, &TFontConverter::FileTexNormal, {}};
    FRowKanji = {OpenDialogFileFntKanji, EditFileFntKanji, EditFileTexKanji, &TFontConverter::OpenKanji,
                 &TFontConverter::FileFntKanji, &TFontConverter::FileTexKanji, {}};

    // Qt does not support exceptions that leave a slot, hence the wrapper around each handler.
    connect(ButtonOpenNormal, &QPushButton::clicked, this, [this] { ReportingFailures([this] { ButtonOpenNormalClick(); }); });
    connect(ButtonOpenKanji, &QPushButton::clicked, this, [this] { ReportingFailures([this] { ButtonOpenKanjiClick(); }); });
    connect(ButtonGenerate, &QPushButton::clicked, this, [this] { ReportingFailures([this] { ButtonGenerateClick(); }); });
    for (QPushButton* button : {ButtonOpenNormal, ButtonOpenKanji, ButtonGenerate})
        button->installEventFilter(this);
}

// The disabled boxes stand in the order too; focus skips them.
void TFormMain::SetTabOrder()
{
    QWidget* const order[] = {ButtonOpenNormal, ButtonOpenKanji,   EditFileFntGenerate, EditFileTexGenerate,
                              ButtonGenerate,   EditFileFntNormal, EditFileTexNormal,   EditFileFntKanji,
                              EditFileTexKanji, Memo1};
    // Links neighbours: ten widgets take nine calls. With the boxes of the two open rows disabled,
    // Tab goes from ButtonGenerate to Memo1.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TFormMain::FormCreate()
{
    // Made before the folder is looked up, so that a failure there still leaves the window with a
    // converter.
    FConverter = std::make_unique<TFontConverter>(static_cast<TSurroundings&>(*this));
    // Relative output names go in the program's folder; a failure to find it shows at start and
    // again at each Generate.
    static_cast<void>(OutputFolder());
}

void TFormMain::FormDestroy()
{
    FConverter.reset();
}

void TFormMain::ButtonOpenNormalClick()
{
    OpenFontPair(FRowNormal);
}

void TFormMain::ButtonOpenKanjiClick()
{
    OpenFontPair(FRowKanji);
}

void TFormMain::ButtonGenerateClick()
{
    FConverter->Generate();
}

// Shared by both rows, which differ only in the widgets and converter methods that they point to.
// Cancelling changes neither the boxes nor the converter.
void TFormMain::OpenFontPair(TOpenRow& row)
{
    if (!row.LastPath.isEmpty())
        row.Dialog->selectFile(row.LastPath);
    const int answer = row.Dialog->exec();
    CloseCompletionPopups(row.Dialog);
    if (answer != QDialog::Accepted || row.Dialog->selectedFiles().isEmpty())
        return;
    // Stored before the file is opened, so a path that fails to load is still preselected next
    // time. If Open throws, the lines after it are skipped and the boxes keep their old names.
    row.LastPath = row.Dialog->selectedFiles().constFirst();
    ((*FConverter).*row.Open)(FileName(row.LastPath));
    row.FontBox->setText(FileName(((*FConverter).*row.FileFnt)()));
    row.TextureBox->setText(FileName(((*FConverter).*row.FileTex)()));
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // True swallows the key; false lets the button handle it as usual, as with Space or Tab.
        return HandleButtonKey(button, key->key(), key->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

// While a button has the focus: Enter presses it, a plain accelerator letter presses its
// button, and the cursor keys move along the tab order.
bool TFormMain::HandleButtonKey(QPushButton* button, int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad's Enter arrives with KeypadModifier, so that one is ignored. Other combinations
    // are left to Qt, such as Alt+G, which the "&" in the caption provides.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: button->click(); return true;
    case Qt::Key_O: ButtonOpenNormal->click(); return true;
    case Qt::Key_K: ButtonOpenKanji->click(); return true;
    case Qt::Key_G: ButtonGenerate->click(); return true;
    case Qt::Key_Right:
    case Qt::Key_Down: focusNextChild(); return true;
    case Qt::Key_Left:
    case Qt::Key_Up: focusPreviousChild(); return true;
    default: return false;
    }
}

// Catches only what derives from std::exception. What the handler did before throwing is not
// undone.
void TFormMain::ReportingFailures(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ShowError(error);
    }
}

void TFormMain::ShowError(const std::exception& error)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle, QString::fromStdString(WithClosingPeriod(error.what())),
                    QMessageBox::Ok, this);
    box.exec();
}

void TFormMain::AppendLog(const std::string& line)
{
    Memo1->appendPlainText(QString::fromStdString(line));
    // appendPlainText follows the text only if the view was already at the bottom; this shows the
    // new line even after the user has scrolled up.
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

// Read from the box at each call, so an edited name counts from the next call on.
std::string TFormMain::OutputTextureName()
{
    return FileName(EditFileTexGenerate->text());
}

std::string TFormMain::OutputFontName()
{
    return FileName(EditFileFntGenerate->text());
}

std::string TFormMain::OutputFolder()
{
    return Platform::ProgramFolder();
}

// Without a parent the box is centred on the screen; application-modal, it still blocks the window.
void TFormMain::ShowInformation(const std::string& text)
{
    // Carriage returns in the text become line breaks: "A\rB" shows as two lines.
    QMessageBox box(QMessageBox::Information, InformationCaption,
                    QString::fromStdString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}
