#pragma once

#include <string>

// What the conversion needs from the program around it: the window and the command-line tool
// each implement it. Failures are not part of it: they leave as TConvertError.
class TSurroundings {
public:
    virtual ~TSurroundings() = default;

    // Appends one line at the end of the log.
    virtual void AppendLog(const std::string& line) = 0;

    // The output names as the user typed them, read when Generate runs.
    virtual std::string OutputTextureName() = 0;
    virtual std::string OutputFontName() = 0;

    // The folder that relative output names are taken in, ending in a path delimiter;
    // "" is the current directory.
    virtual std::string OutputFolder() = 0;

    // Shows a message with a single OK and returns when it is closed.
    virtual void ShowInformation(const std::string& text) = 0;

    // Tells of something that went wrong after the command succeeded; by default a log line.
    virtual void ShowWarning(const std::string& text) { AppendLog(text); }
};
