#include "Unit1.h"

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

const QString FontFilter = QString::fromUtf8(FormDesign::FontFilterDescription);
const QString InformationCaption = QString::fromUtf8(FormDesign::InformationCaption);

// Substitutes for the designed font where it is not installed.
const QStringList FontFamilies = {QString::fromUtf8(FormDesign::FontFamily), "IPAPGothic", "IPAGothic",
                                  "Noto Sans CJK JP"};

QRect Geometry(const FormDesign::TRect& rect)
{
    return {rect.Left, rect.Top, rect.Width, rect.Height};
}

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Labels size themselves to their caption, so that a substitute for the designed font never
// cuts one off; at the designed font the size is the designed one.
QWidget* Label(QWidget* form, const FormDesign::TComponent& component)
{
    auto* label = new QLabel(Text(component.Text), form);
    label->setAutoFillBackground(true);
    label->setGeometry(Geometry(component.Geometry));
    label->adjustSize();
    return label;
}

QWidget* EditBox(QWidget* form, const FormDesign::TComponent& component)
{
    auto* edit = new QLineEdit(Text(component.Text), form);
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setGeometry(Geometry(component.Geometry));
    return edit;
}

QWidget* Button(QWidget* form, const FormDesign::TComponent& component)
{
    auto* button = new QPushButton(Text(component.Text), form);
    button->setAutoDefault(false);
    button->setGeometry(Geometry(component.Geometry));
    return button;
}

QWidget* Memo(QWidget* form, const FormDesign::TComponent& component)
{
    auto* memo = new QPlainTextEdit(form);
    memo->setReadOnly(true);
    memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setTabChangesFocus(true);
    memo->setGeometry(Geometry(component.Geometry));
    return memo;
}

QWidget* OpenDialog(QWidget* form, const FormDesign::TComponent&)
{
    auto* dialog = new QFileDialog(form);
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

std::string FileName(const QString& name)
{
    return QFile::encodeName(name).toStdString();
}

QString FileName(const std::string& name)
{
    return QFile::decodeName(QByteArray::fromStdString(name));
}

} // namespace

TFormMain::TFormMain()
{
    setObjectName(Text(FormDesign::FormName));
    setWindowTitle(ApplicationTitle);
    QFont font;
    font.setFamilies(FontFamilies);
    font.setPixelSize(FormDesign::FontPixelHeight);
    setFont(font);
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);
    // Absolute geometry and a fixed size: a maximised window keeps every control where it was.
    setGeometry(Geometry(FormDesign::FormGeometry));
    setFixedSize(size());

    CreateComponents();
    SetTabOrder();
    ReportingFailures([this] { FormCreate(); });
    ButtonOpenNormal->setFocus();
}

TFormMain::~TFormMain()
{
    FormDestroy();
}

void TFormMain::CreateComponent(const FormDesign::TComponent& component)
{
    using FormDesign::TKind;
    QWidget* (*const make)(QWidget*, const FormDesign::TComponent&) =
        component.Kind == TKind::Label     ? Label
        : component.Kind == TKind::EditBox ? EditBox
        : component.Kind == TKind::Button  ? Button
        : component.Kind == TKind::Memo    ? Memo
                                           : OpenDialog;
    QWidget* widget = make(this, component);
    widget->setObjectName(Text(component.Name));
    widget->setEnabled(component.Enabled);
}

template <typename TWidget>
TWidget* TFormMain::Created(std::string_view name) const
{
    return findChild<TWidget*>(Text(name), Qt::FindDirectChildrenOnly);
}

void TFormMain::CreateComponents()
{
    for (const FormDesign::TComponent& component : FormDesign::Components)
        CreateComponent(component);
    LabelFileNormal = Created<QLabel>("LabelFileNormal");
    LabelFileKanji = Created<QLabel>("LabelFileKanji");
    LabelFileGenerate = Created<QLabel>("LabelFileGenerate");
    EditFileFntNormal = Created<QLineEdit>("EditFileFntNormal");
    EditFileFntKanji = Created<QLineEdit>("EditFileFntKanji");
    EditFileFntGenerate = Created<QLineEdit>("EditFileFntGenerate");
    ButtonGenerate = Created<QPushButton>("ButtonGenerate");
    EditFileTexNormal = Created<QLineEdit>("EditFileTexNormal");
    EditFileTexKanji = Created<QLineEdit>("EditFileTexKanji");
    EditFileTexGenerate = Created<QLineEdit>("EditFileTexGenerate");
    ButtonOpenNormal = Created<QPushButton>("ButtonOpenNormal");
    ButtonOpenKanji = Created<QPushButton>("ButtonOpenKanji");
    Memo1 = Created<QPlainTextEdit>("Memo1");
    OpenDialogFileFntNormal = Created<QFileDialog>("OpenDialogFileFntNormal");
    OpenDialogFileFntKanji = Created<QFileDialog>("OpenDialogFileFntKanji");

    FRowNormal = {FormDesign::TRow::Normal, OpenDialogFileFntNormal, EditFileFntNormal, EditFileTexNormal, {}};
    FRowKanji = {FormDesign::TRow::Kanji, OpenDialogFileFntKanji, EditFileFntKanji, EditFileTexKanji, {}};

    connect(ButtonOpenNormal, &QPushButton::clicked, this, [this] { ReportingFailures([this] { ButtonOpenNormalClick(); }); });
    connect(ButtonOpenKanji, &QPushButton::clicked, this, [this] { ReportingFailures([this] { ButtonOpenKanjiClick(); }); });
    connect(ButtonGenerate, &QPushButton::clicked, this, [this] { ReportingFailures([this] { ButtonGenerateClick(); }); });
    for (QPushButton* button : {ButtonOpenNormal, ButtonOpenKanji, ButtonGenerate})
        button->installEventFilter(this);
}

// The disabled boxes stand in the order too; focus skips them.
void TFormMain::SetTabOrder()
{
    const auto order = FormDesign::TabOrder();
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(Created<QWidget>(order[i - 1]->Name), Created<QWidget>(order[i]->Name));
}

void TFormMain::FormCreate()
{
    FState.Create(static_cast<TSurroundings&>(*this));
}

void TFormMain::FormDestroy()
{
    FState.Destroy();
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
    FState.Generate();
}

void TFormMain::OpenFontPair(TOpenRow& row)
{
    if (!row.LastPath.isEmpty())
        row.Dialog->selectFile(row.LastPath);
    const int answer = row.Dialog->exec();
    CloseCompletionPopups(row.Dialog);
    if (answer != QDialog::Accepted || row.Dialog->selectedFiles().isEmpty())
        return;
    row.LastPath = row.Dialog->selectedFiles().constFirst();
    const auto names = FState.Open(row.Row, FileName(row.LastPath));
    row.FontBox->setText(FileName(names.Font));
    row.TextureBox->setText(FileName(names.Texture));
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        return HandleButtonKey(button, key->key(), key->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

// While a button has the focus: Enter presses it, a plain accelerator letter presses its
// button, and the cursor keys move along the tab order.
bool TFormMain::HandleButtonKey(QPushButton* button, int key, Qt::KeyboardModifiers modifiers)
{
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const auto* accelerated = FormDesign::ButtonWithAccelerator(static_cast<char>('A' + (key - Qt::Key_A)));
        if (accelerated)
            Created<QPushButton>(accelerated->Name)->click();
        return accelerated != nullptr;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: button->click(); return true;
    case Qt::Key_Right:
    case Qt::Key_Down: focusNextChild(); return true;
    case Qt::Key_Left:
    case Qt::Key_Up: focusPreviousChild(); return true;
    default: return false;
    }
}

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
    QMessageBox box(QMessageBox::Critical, ApplicationTitle, QString::fromStdString(FormDesign::WithClosingPeriod(error.what())),
                    QMessageBox::Ok, this);
    box.exec();
}

void TFormMain::AppendLog(const std::string& line)
{
    Memo1->appendPlainText(QString::fromStdString(line));
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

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
    return FormDesign::OutputFolder();
}

// Without a parent the box is centred on the screen; application-modal, it still blocks the window.
void TFormMain::ShowInformation(const std::string& text)
{
    QMessageBox box(QMessageBox::Information, InformationCaption,
                    QString::fromStdString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}
