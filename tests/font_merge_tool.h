#pragma once

// Where the tests of the command-line tool find it: beside themselves on Windows, as in the
// zip; where the build put it elsewhere.

#include "platform.h"

#include <string>

inline std::string ToolPath()
{
#ifdef _WIN32
    return Platform::ProgramFolder() + FONT_MERGE_EXECUTABLE_NAME;
#else
    return FONT_MERGE_EXECUTABLE;
#endif
}
