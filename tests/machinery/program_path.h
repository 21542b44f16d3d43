#pragma once

// Where the tests of the command-line tools find them: beside themselves on Windows, as in the
// zip; where the build put them elsewhere. The build defines NAME_EXECUTABLE for each program a
// test runs (quellgard_test_runs_programs in tests/machinery/machinery.cmake).

#include "platform.h"

#include <string>

inline std::string ProgramPath(const char* name)
{
#ifdef _WIN32
    return Platform::ProgramFolder() + name;
#else
    return name;
#endif
}
