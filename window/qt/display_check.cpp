/*
 * Catches a start without a display twice: first from the arguments and environment, before Qt
 * runs, then through a message handler that turns Qt's fatal message into an exit status.
 */
#include "display_check.h"

#include "platform.h"
#include "start_options.h"

#include <QtGlobal>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr const char* NoDisplaySet =
    "quellgard-font-convertor: the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set\n";
constexpr const char* NoDisplayOpened = "quellgard-font-convertor: the window needs a display, and Qt could open none\n";

// One slot for the whole program: a second TNoDisplayExit inside the first would store ExitOnFatal
// here, which would then call itself without end.
QtMessageHandler PreviousHandler = nullptr;

bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    // DISPLAY="" counts as unset.
    return value != nullptr && *value != '\0';
}

void ExitOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        PreviousHandler(type, context, message);
        return;
    }
    Platform::WriteError(NoDisplayOpened);
    // Skips destructors and atexit handlers, as QApplication may be only half built here.
    std::_Exit(ExitNoDisplay);
}

} // namespace

const char* MissingDisplayLine(int argc, char** argv)
{
    for (int argument = 1; argument < argc; ++argument)
        if (std::string_view(argv[argument]) == "-platform")
            return "";
    if (IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"))
        return "";
    return NoDisplaySet;
}

TNoDisplayExit::TNoDisplayExit()
{
    PreviousHandler = qInstallMessageHandler(ExitOnFatal);
}

TNoDisplayExit::~TNoDisplayExit()
{
    qInstallMessageHandler(PreviousHandler);
}
