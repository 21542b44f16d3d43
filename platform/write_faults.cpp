/*
 * Keeps one process-wide plan of failures with a running count of calls, and answers for each
 * counted call whether it is to fail. The plan comes from the environment on first use; setting
 * another replaces it whole and restarts the count and the list of kinds. One mutex guards all of
 * this, so that calls from several threads get distinct numbers.
 */
#include "write_faults.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace Platform {

namespace {

constexpr const char* PlanVariable = "QUELLGARD_WRITE_FAULTS";

// The words of text between the separators, empty ones left out.
template <typename TTake>
void ForEachWord(std::string_view text, std::string_view separators, TTake take)
{
    for (std::size_t start = text.find_first_not_of(separators); start != std::string_view::npos;) {
        // The last word has no separator after it: the search gives npos, min cuts that to the end
        // of text, and the next search ends the loop.
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        take(text.substr(start, end - start));
        start = text.find_first_not_of(separators, end);
    }
}

// Read without the C++ streams, whose locale every run would pay for: this runs in every program.
TWriteFaults PlanFromEnvironment()
{
    TWriteFaults faults;
    const char* plan = std::getenv(PlanVariable);
    ForEachWord(plan ? plan : "", " \t\n\v\f\r", [&](std::string_view word) {
        if (word == "nolinks") {
            faults.NoHardLinks = true;
        } else if (word.starts_with("die=")) {
            // Text that is not a number gives 0, which matches no call, as the first is 1.
            faults.DieAt = std::atoi(std::string(word.substr(4)).c_str());
        } else if (word.starts_with("fail=")) {
            ForEachWord(word.substr(5), ",", [&](std::string_view call) {
                faults.Fail.insert(std::atoi(std::string(call).c_str()));
            });
        }
    });
    return faults;
}

struct TPlan {
    std::mutex Lock;
    TWriteFaults Faults = PlanFromEnvironment();
    int Calls = 0;
    std::vector<TWriteCall> Kinds;
};

TPlan& Plan()
{
    // Built at the first use, so the environment is read once.
    static TPlan plan;
    return plan;
}

[[noreturn]] void EndAtOnce()
{
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), ERROR_PROCESS_ABORTED);
#else
    kill(getpid(), SIGKILL);
#endif
    // Reached only if the call above returns, to keep the promise of [[noreturn]].
    std::abort();
}

} // namespace

void PlanWriteFaults(const TWriteFaults& faults)
{
    TPlan& plan = Plan();
    const std::lock_guard lock(plan.Lock);
    plan.Faults = faults;
    plan.Calls = 0;
    plan.Kinds.clear();
}

int WriteCallsMade()
{
    TPlan& plan = Plan();
    const std::lock_guard lock(plan.Lock);
    return plan.Calls;
}

std::vector<TWriteCall> WriteCallKinds()
{
    TPlan& plan = Plan();
    const std::lock_guard lock(plan.Lock);
    return plan.Kinds;
}

bool WriteCallFails(TWriteCall kind)
{
    TPlan& plan = Plan();
    std::function<void(int call)> before;
    int call = 0;
    {
        const std::lock_guard lock(plan.Lock);
        call = ++plan.Calls;
        plan.Kinds.push_back(kind);
        before = plan.Faults.BeforeCall;
    }
    // Runs with the lock released: the mutex is not recursive, and the callback may itself use the
    // functions here.
    if (before)
        before(call);
    const std::lock_guard lock(plan.Lock);
    if (call == plan.Faults.DieAt)
        EndAtOnce();
    return plan.Faults.Fail.contains(call);
}

bool HardLinksRefused()
{
    TPlan& plan = Plan();
    const std::lock_guard lock(plan.Lock);
    return plan.Faults.NoHardLinks;
}

} // namespace Platform
