#include "posix_calls.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <vector>

namespace Platform {

namespace {

constexpr std::array<int, 3> HeldSignals = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t PendingSignal = 0;

extern "C" void HoldSignal(int signal)
{
    PendingSignal = signal;
}

struct TGuards {
    std::mutex Lock;
    int Count = 0;
    std::array<struct sigaction, HeldSignals.size()> Previous{};
};

TGuards& Guards()
{
    static TGuards guards;
    return guards;
}

bool IsIgnored(const struct sigaction& action)
{
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

} // namespace

// A handler that only notes the signal, for every thread of the process (the window's toolkit
// runs threads of its own, so a blocked signal mask in one thread would not do).
TInterruptionGuard::TInterruptionGuard()
{
    TGuards& guards = Guards();
    const std::lock_guard lock(guards.Lock);
    if (guards.Count++ > 0)
        return;
    PendingSignal = 0;
    struct sigaction hold {};
    hold.sa_handler = HoldSignal;
    sigfillset(&hold.sa_mask);
    hold.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < HeldSignals.size(); ++i) {
        sigaction(HeldSignals[i], nullptr, &guards.Previous[i]);
        if (!IsIgnored(guards.Previous[i]))
            sigaction(HeldSignals[i], &hold, nullptr);
    }
}

TInterruptionGuard::~TInterruptionGuard()
{
    TGuards& guards = Guards();
    const std::lock_guard lock(guards.Lock);
    if (--guards.Count > 0)
        return;
    for (std::size_t i = 0; i < HeldSignals.size(); ++i)
        sigaction(HeldSignals[i], &guards.Previous[i], nullptr);
    if (const int pending = PendingSignal) {
        PendingSignal = 0;
        raise(pending);
    }
}

std::vector<std::string> Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// Through the C library's streams, which start with the program at no cost (the C++ streams
// would set up every locale facet at each start); stderr is unbuffered, stdout goes first.
void WriteOut(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void WriteError(std::string_view text)
{
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace Platform
