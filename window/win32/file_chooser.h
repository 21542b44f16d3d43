#pragma once

#include "form_design.h"

#include <windows.h>

#include <optional>
#include <string>

// Asks the user for a font to open. The window holds one; tests give it one that answers with
// a path of their own.
class TFileChooser {
public:
    virtual ~TFileChooser() = default;

    // The name chosen through dialog (one of the form's open dialogs), lastPath offered first;
    // nullopt when the user cancelled.
    virtual std::optional<std::string> Choose(HWND owner, const FormDesign::TComponent& dialog,
                                              const std::string& lastPath) = 0;
};

// The system's open dialog.
class TOpenFileDialogs : public TFileChooser {
public:
    std::optional<std::string> Choose(HWND owner, const FormDesign::TComponent& dialog,
                                      const std::string& lastPath) override;
};
