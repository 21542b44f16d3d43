#pragma once

// Whether Qt can open the window, asked before QApplication is made: without a display, Qt
// would print several lines and abort.

// When no platform Qt could use is named (no -platform argument, no QT_QPA_PLATFORM) and neither
// DISPLAY nor WAYLAND_DISPLAY is set, the one line that says so; empty otherwise.
const char* MissingDisplayLine(int argc, char** argv);

// While the object lives, a fatal message from Qt (no platform plugin could start, as with a
// display that does not answer) ends the program with ExitNoDisplay and one line of its own
// after Qt's own messages, instead of an abort.
class TNoDisplayExit {
public:
    TNoDisplayExit();
    ~TNoDisplayExit();
    TNoDisplayExit(const TNoDisplayExit&) = delete;
    TNoDisplayExit& operator=(const TNoDisplayExit&) = delete;
};
