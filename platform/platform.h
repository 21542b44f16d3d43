#pragma once

// The few calls into the operating system that the programs need, behind names of their own,
// one header for each concern. Every name that goes in or comes out is UTF-8 on Windows
// (converted to UTF-16 for the wide API here and nowhere else) and the system's own bytes
// elsewhere.

#include "files.h"
#include "folders.h"
#include "names.h"
#include "processes.h"
