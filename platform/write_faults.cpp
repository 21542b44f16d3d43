#include "write_faults.h"

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>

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

TWriteFaults PlanFromEnvironment()
{
    TWriteFaults faults;
    const char* plan = std::getenv(PlanVariable);
    std::istringstream words(plan ? plan : "");
    for (std::string word; words >> word;) {
        if (word == "nolinks") {
            faults.NoHardLinks = true;
        } else if (word.starts_with("die=")) {
            faults.DieAt = std::atoi(word.c_str() + 4);
        } else if (word.starts_with("fail=")) {
            std::istringstream calls(word.substr(5));
            for (std::string call; std::getline(calls, call, ',');)
                faults.Fail.insert(std::atoi(call.c_str()));
        }
    }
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
