// Unit1: the design's name for the window's module; the Qt Widgets window (see Unit1.h).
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
const QString WarningCaption = QString::fromUtf8(FormDesign::WarningCaption);

// Substitutes for the designed font where it is not installed.
const QStringList FontFamilies = {QString::fromUtf8(FormDesign::FontFamily), "IPAPGothic", "IPAGothic",
                                  "Noto Sans CJK JP"};

QRect Geometry(const FormDesign::TRect& rect)
{
    return {rect.Left, rect.Top, rect.Width, rect.Height};
}

QString QtText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Labels size themselves to their caption, so that a substitute for the designed font never
// cuts one off; at the designed font the size is the designed one.
QWidget* Label(QWidget* form, const FormDesign::TComponent& component)
{
    auto* label = new QLabel(QtText(component.Text), form);
    label->setAutoFillBackground(true);
    label->setGeometry(Geometry(component.Geometry));
    label->adjustSize();
    return label;
}

QWidget* EditBox(QWidget* form, const FormDesign::TComponent& component)
{
    auto* edit = new QLineEdit(QtText(component.Text), form);
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setGeometry(Geometry(component.Geometry));
    return edit;
}

QWidget* Button(QWidget* form, const FormDesign::TComponent& component)
{
    auto* button = new QPushButton(QtText(component.Text), form);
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

TKey KeyOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return TKey::Letter;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return TKey::Enter;
    case Qt::Key_Escape: return TKey::Escape;
    case Qt::Key_Left: return TKey::Left;
    case Qt::Key_Right: return TKey::Right;
    case Qt::Key_Up: return TKey::Up;
    case Qt::Key_Down: return TKey::Down;
    default: return TKey::Other;
    }
}

// Keypad keys count as their plain keys.
TKeyPress Press(const QKeyEvent& event)
{
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
    return {KeyOf(key), letter ? static_cast<char>('A' + (key - Qt::Key_A)) : '\0',
            modifiers.testFlag(Qt::AltModifier), (modifiers & ~Qt::AltModifier) != Qt::NoModifier};
}

} // namespace

TFormMain::TFormMain()
{
    setObjectName(QtText(FormDesign::FormName));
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

    for (const FormDesign::TComponent& component : FormDesign::Components)
        CreateComponent(component);
    SetTabOrder();
    FController.FormCreate();
    FComponents.at("ButtonOpenNormal")->setFocus();
}

TFormMain::~TFormMain()
{
    FController.FormDestroy();
}

// The open dialogs are made when first opened (OpenedDialog): building Qt's file dialog takes
// about as long as the rest of the window's start.
void TFormMain::CreateComponent(const FormDesign::TComponent& component)
{
    using FormDesign::TKind;
    if (component.Kind == TKind::OpenDialog)
        return;
    QWidget* (*const make)(QWidget*, const FormDesign::TComponent&) =
        component.Kind == TKind::Label     ? Label
        : component.Kind == TKind::EditBox ? EditBox
        : component.Kind == TKind::Button  ? Button
                                           : Memo;
    AddComponent(component, make(this, component));
}

void TFormMain::AddComponent(const FormDesign::TComponent& component, QWidget* widget)
{
    widget->setObjectName(QtText(component.Name));
    widget->setEnabled(component.Enabled);
    FComponents.emplace(component.Name, widget);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        connect(button, &QPushButton::clicked, this, [this, name = component.Name] { FController.Click(name); });
        button->installEventFilter(this);
    }
}

// The disabled boxes stand in the order too; focus skips them.
void TFormMain::SetTabOrder()
{
    const auto order = FormDesign::TabOrder();
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(FComponents.at(order[i - 1]->Name), FComponents.at(order[i]->Name));
}

QFileDialog* TFormMain::OpenedDialog(std::string_view name)
{
    if (!FComponents.contains(name)) {
        const FormDesign::TComponent& component = FormDesign::Component(name);
        AddComponent(component, OpenDialog(this, component));
    }
    return static_cast<QFileDialog*>(FComponents.find(name)->second);
}

std::optional<std::string> TFormMain::ChooseFont(std::string_view dialogName, const std::string& lastPath)
{
    QFileDialog* dialog = OpenedDialog(dialogName);
    if (!lastPath.empty())
        dialog->selectFile(FileName(lastPath));
    const int answer = dialog->exec();
    CloseCompletionPopups(dialog);
    if (answer != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return FileName(dialog->selectedFiles().constFirst());
}

std::string TFormMain::Text(std::string_view component)
{
    return FileName(static_cast<QLineEdit*>(FComponents.at(component))->text());
}

void TFormMain::SetText(std::string_view component, const std::string& text)
{
    static_cast<QLineEdit*>(FComponents.at(component))->setText(FileName(text));
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && event->type() == QEvent::KeyPress) {
        // With Alt, Qt's mnemonics press the buttons, made from the captions' '&'.
        const TKeyPress press = Press(*static_cast<QKeyEvent*>(event));
        return !press.Alt && FController.KeyPressed(button->objectName().toStdString(), press);
    }
    return QWidget::eventFilter(watched, event);
}

void TFormMain::MoveFocus(bool forward)
{
    if (forward)
        focusNextChild();
    else
        focusPreviousChild();
}

void TFormMain::ShowError(const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle, QString::fromStdString(text), QMessageBox::Ok, this);
    box.exec();
}

void TFormMain::AppendLog(const std::string& line)
{
    auto* memo = static_cast<QPlainTextEdit*>(FComponents.at("Memo1"));
    memo->appendPlainText(QString::fromStdString(line));
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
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

// Names from files are shown as they are, never taken for markup.
bool TFormMain::AskYesNo(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, WarningCaption, QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
