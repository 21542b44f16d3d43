// Starts a program and prints, in microseconds, how long it took until the X server mapped its
// first window: from just before the program is started to the MapNotify event for a window
// created on the root window (no window manager may run). Then ends the program.
//
// Usage: window-map-timer PROGRAM [ARGUMENT...]

#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr int TimeoutMilliseconds = 60000;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Usage: window-map-timer PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window-map-timer: cannot open the display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    bool mapped = false;
    while (!mapped) {
        if (XPending(display) == 0) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            if (poll(&connection, 1, TimeoutMilliseconds) <= 0)
                break;
        }
        XEvent event;
        XNextEvent(display, &event);
        mapped = event.type == MapNotify;
    }
    const auto end = std::chrono::steady_clock::now();
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(display);
    if (!mapped) {
        std::fprintf(stderr, "window-map-timer: %s mapped no window\n", argv[1]);
        return 1;
    }
    std::printf("%lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count()));
    return 0;
}
