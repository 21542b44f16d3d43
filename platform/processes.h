#pragma once

// The process: its arguments, its standard output and error, and requests to end it.

#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// While one lives, the requests to end the program that it can catch (SIGINT, SIGTERM and
// SIGHUP; on Windows the console's Ctrl+C, Ctrl+Break, close, logoff and shutdown) wait; one
// that came meanwhile acts when the last guard goes. Requests that the program ignored stay
// ignored.
class TInterruptionGuard {
public:
    TInterruptionGuard();
    ~TInterruptionGuard();
    TInterruptionGuard(const TInterruptionGuard&) = delete;
    TInterruptionGuard& operator=(const TInterruptionGuard&) = delete;
};

// The command line's arguments after the program's name, UTF-8 on Windows.
std::vector<std::string> Arguments(int argc, char** argv);

// Writes text to standard output or standard error: on a Windows console through its wide API,
// otherwise as bytes.
void WriteOut(std::string_view text);
void WriteError(std::string_view text);

} // namespace Platform
