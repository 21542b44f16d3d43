#pragma once

#include "font_converter.h"
#include "form_design.h"
#include "surroundings.h"

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <string>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

inline const QString ApplicationTitle = QString::fromUtf8(FormDesign::ApplicationTitle);

// The one window of the program: three rows (normal font, kanji font, output) with their name
// boxes and buttons, and the log. It owns the font pairs and supplies what the conversion needs.
class TFormMain : public QWidget, private TSurroundings {
    Q_OBJECT

public:
    TFormMain();
    ~TFormMain() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TOpenRow {
        FormDesign::TRow Row;
        QFileDialog* Dialog;
        QLineEdit* FontBox;
        QLineEdit* TextureBox;
        QString LastPath;
    };

    void CreateComponents();
    void CreateComponent(const FormDesign::TComponent& component);
    template <typename TWidget>
    TWidget* Created(std::string_view name) const;
    void SetTabOrder();
    void FormCreate();
    void FormDestroy();
    void ButtonOpenNormalClick();
    void ButtonOpenKanjiClick();
    void ButtonGenerateClick();
    void OpenFontPair(TOpenRow& row);
    bool HandleButtonKey(QPushButton* button, int key, Qt::KeyboardModifiers modifiers);

    // Runs a handler; a failure is shown in the error box and the window carries on.
    void ReportingFailures(const std::function<void()>& handler);
    void ShowError(const std::exception& error);

    void AppendLog(const std::string& line) override;
    std::string OutputTextureName() override;
    std::string OutputFontName() override;
    std::string OutputFolder() override;
    void ShowInformation(const std::string& text) override;

    QLabel* LabelFileNormal;
    QLabel* LabelFileKanji;
    QLabel* LabelFileGenerate;
    QLineEdit* EditFileFntNormal;
    QLineEdit* EditFileFntKanji;
    QLineEdit* EditFileFntGenerate;
    QPushButton* ButtonGenerate;
    QLineEdit* EditFileTexNormal;
    QLineEdit* EditFileTexKanji;
    QLineEdit* EditFileTexGenerate;
    QPushButton* ButtonOpenNormal;
    QPushButton* ButtonOpenKanji;
    QPlainTextEdit* Memo1;
    QFileDialog* OpenDialogFileFntNormal;
    QFileDialog* OpenDialogFileFntKanji;

    FormDesign::TFormState FState;
    TOpenRow FRowNormal{};
    TOpenRow FRowKanji{};
};
