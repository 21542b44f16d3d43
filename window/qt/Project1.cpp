// Project1: the design's name for the program's entry module; start-up of the Qt window.
#include "Unit1.h"
#include "display_check.h"
#include "platform.h"
#include "start_options.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <memory>
#include <string_view>

namespace {

// Qt 6 takes every 8-bit text as UTF-8, the file names it hands the core and the window titles
// it hands Xlib for WM_NAME alike. Under a locale of another encoding, or none ("C"), Xlib would
// read a title such as "情報" as Latin-1 and the core would step through names in another
// encoding. Qt has applied the environment's locale by now: keep it, with UTF-8 characters.
void UseUtf8Characters()
{
    if (std::string_view(nl_langinfo(CODESET)) != "UTF-8")
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace

int main(int argc, char** argv)
{
    if (const TStartRequest request = StartRequest(Platform::Arguments(argc, argv));
        request != TStartRequest::OpenWindow) {
        Platform::WriteOut(StartAnswer(request));
        return EXIT_SUCCESS;
    }
    if (const std::string_view missing = MissingDisplayLine(argc, argv); !missing.empty()) {
        Platform::WriteError(missing);
        return ExitNoDisplay;
    }
    const auto application = [&] {
        const TNoDisplayExit noDisplay;
        return std::make_unique<QApplication>(argc, argv);
    }();
    UseUtf8Characters();
    QApplication::setApplicationName(ApplicationTitle);
    TFormMain FormMain;
    FormMain.show();
    return QApplication::exec();
}
