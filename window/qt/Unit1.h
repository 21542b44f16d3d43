// Unit1: the design's name for the window's module. The window in Qt Widgets: it creates the
// design's controls and drives them for TFormMainController (form_main.h), which holds the
// window's behaviour. It implements:
// - the controls, their settings and tab order, made from the design table;
// - the open dialogs (Qt's own, each made when first opened), the error, information and warning
//   boxes, the log;
// - key presses on the buttons handed to the keyboard rules (the Alt accelerators are Qt's).
#pragma once

#include "form_design.h"
#include "form_main.h"

#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <string_view>

class QFileDialog;

inline const QString ApplicationTitle = QString::fromUtf8(FormDesign::ApplicationTitle);

class TFormMain : public QWidget, private TFormMainView {
    Q_OBJECT

public:
    TFormMain();
    ~TFormMain() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponent(const FormDesign::TComponent& component);
    void AddComponent(const FormDesign::TComponent& component, QWidget* widget);
    QFileDialog* OpenedDialog(std::string_view name);
    void SetTabOrder();

    std::optional<std::string> ChooseFont(std::string_view dialog, const std::string& lastPath) override;
    std::string Text(std::string_view component) override;
    void SetText(std::string_view component, const std::string& text) override;
    void AppendLog(const std::string& line) override;
    void ShowError(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void MoveFocus(bool forward) override;

    // The design's components by name; the controller names them so.
    std::map<std::string_view, QWidget*, std::less<>> FComponents;
    TFormMainController FController{*this};
};
