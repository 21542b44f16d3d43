// Project1: the design's name for the program's entry module; start-up and message loop of the Win32 window.
#include "Unit1.h"
#include "platform.h"
#include "start_options.h"
#include "utf16.h"

#include <commctrl.h>

namespace {

// On standard output when there is one (a pipe, a file, a console that handed it down);
// started from a shortcut or Explorer, a program of the window subsystem has none: a message box.
void ShowAnswer(const std::string& text)
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output != nullptr && output != INVALID_HANDLE_VALUE)
        Platform::WriteOut(text);
    else
        MessageBoxW(nullptr, Platform::Utf16(text).c_str(), Platform::Utf16(FormDesign::ApplicationTitle).c_str(),
                    MB_OK | MB_ICONINFORMATION);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    if (const TStartRequest request = StartRequest(Platform::Arguments(0, nullptr));
        request != TStartRequest::OpenWindow) {
        ShowAnswer(StartAnswer(request));
        return EXIT_SUCCESS;
    }
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    TOpenFileDialogs dialogs;
    TFormMain FormMain(instance, dialogs);
    ShowWindow(FormMain.Handle(), show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (FormMain.HandleKeyboard(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
