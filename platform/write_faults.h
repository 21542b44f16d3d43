#pragma once

// Failures planned into the write path, for the tests that prove that an output pair survives
// every one of them. The write path's calls into the system (creating, writing, flushing,
// closing, linking, renaming and removing files, giving them their metadata) are counted from 1
// in each process; a planned call fails as the system would fail it, without being made, and
// at DieAt the process ends at once, as if killed there.
//
// A process under test takes its plan from the environment variable QUELLGARD_WRITE_FAULTS,
// words separated by spaces: "fail=3,7" "die=5" "nolinks" (hard links refused, as on FAT).
// Without it (or a plan set in the process) nothing is ever failed.
//
// Only programs built with QUELLGARD_FAULT_SEAM have the seam: the tests that plan failures in
// their own process, and the copies of the programs that the tests run. In the programs that
// ship, the write path's check is a constant false, which the compiler removes, and no
// environment variable is read.

#include <functional>
#include <set>
#include <vector>

namespace Platform {

// The kinds of call whose order a test checks (that the folder is flushed after the last
// rename, say); every other call is Other.
enum class TWriteCall { Other, Rename, FolderFlush };

#ifdef QUELLGARD_FAULT_SEAM

struct TWriteFaults {
    std::set<int> Fail;
    int DieAt = 0;
    bool NoHardLinks = false;
    // Runs before each call is made, with its number: what another program might do meanwhile.
    std::function<void(int call)> BeforeCall;
};

// Replaces the process's plan and starts counting again from 1.
void PlanWriteFaults(const TWriteFaults& faults);

// How many calls of the write path were made since the plan was set.
int WriteCallsMade();

// The kinds of the calls made since the plan was set, in their order.
std::vector<TWriteCall> WriteCallKinds();

// Counts one call of the write path; true when it is to fail. Ends the process at DieAt.
bool WriteCallFails(TWriteCall kind = TWriteCall::Other);

// Whether the plan refuses hard links.
bool HardLinksRefused();

#else

constexpr bool WriteCallFails(TWriteCall = TWriteCall::Other)
{
    return false;
}

constexpr bool HardLinksRefused()
{
    return false;
}

#endif

} // namespace Platform
