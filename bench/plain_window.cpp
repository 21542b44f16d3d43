// A plain Qt window with the same widgets as the tool's window, at the same places, for the
// window start benchmark to compare the tool's start against: three rows of a label, two name
// boxes and a button, and a read-only log. It does nothing.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace {

struct TRow {
    const char* Label;
    const char* FontName;
    const char* TextureName;
    const char* Button;
    bool Editable;
};

constexpr int RowHeight = 32;
constexpr int ButtonRowsOffset = 96;

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Quellgard Font Convertor Ver.0.01");
    QFont font;
    font.setFamilies({"MS UI Gothic", "IPAPGothic", "IPAGothic", "Noto Sans CJK JP"});
    font.setPixelSize(12);
    window.setFont(font);
    window.setGeometry(207, 107, 680, 376);
    window.setFixedSize(window.size());

    const TRow rows[] = {
        {"FontNormal", "", "", "&OpenNormal", false},
        {"FontKanji", "", "", "Open&Kanji", false},
        {"FontGenerate", "JaUser_Runic_Glyph_Regular.fnt", "JaUser_Runic_Glyph_Regular_0_Lod_A.tex", nullptr, true},
    };
    int top = 8;
    for (const TRow& row : rows) {
        (new QLabel(row.Label, &window))->setGeometry(8, top, 69, 12);
        auto* fontName = new QLineEdit(row.FontName, &window);
        fontName->setGeometry(88, top, 249, 20);
        fontName->setEnabled(row.Editable);
        auto* textureName = new QLineEdit(row.TextureName, &window);
        textureName->setGeometry(344, top, 249, 20);
        textureName->setEnabled(row.Editable);
        if (row.Button)
            (new QPushButton(row.Button, &window))->setGeometry(600, top, 75, 25);
        top += RowHeight;
    }
    (new QPushButton("&Generate", &window))->setGeometry(600, ButtonRowsOffset, 75, 25);
    auto* log = new QPlainTextEdit(&window);
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setGeometry(16, 136, 641, 233);

    window.show();
    return QApplication::exec();
}
