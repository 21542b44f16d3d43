#pragma once

// What the window program takes on its command line: -h or --help and -V or --version, answered
// on stdout before any window (or display) is asked for. Every other argument is left to the
// toolkit (such as Qt's -platform) and otherwise ignored.

#include <string>
#include <string_view>
#include <vector>

enum class TStartRequest { OpenWindow, Help, Version };

// The first of help or version that arguments (after the program's name) ask for.
TStartRequest StartRequest(const std::vector<std::string>& arguments);

// What the program writes for a request other than OpenWindow.
std::string StartAnswer(TStartRequest request);

// The program's name in the lines it writes.
inline constexpr std::string_view WindowProgram = "quellgard-font-convertor";

// The exit status of a start without a display to open the window on.
inline constexpr int ExitNoDisplay = 2;
