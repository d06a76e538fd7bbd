#include "x_display.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <utility>

namespace
{
    // The atoms the framework looks up only if they exist, as a window manager would have made
    // them; on a bare server the framework then passes None to requests that reject it.
    const char* const windowManagerAtoms[] { "WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                                             "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                                             "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN" };

    // Held open until the framework's own connection is, so that a server that resets when its
    // last client leaves keeps the atoms.
    Display* atomsConnection = nullptr;

    std::atomic<int> errorCount { 0 };

    int reportError (Display* display, XErrorEvent* event)
    {
        char text[128] = {};
        XGetErrorText (display, event->error_code, text, (int) sizeof (text));
        ++errorCount;
        std::fprintf (stderr, "X error: %s (request %d.%d)\n", text, (int) event->request_code, (int) event->minor_code);
        return 0;
    }
}

namespace panel
{
    void prepareXDisplay()
    {
        XInitThreads();
        XSetErrorHandler (reportError);
        atomsConnection = XOpenDisplay (nullptr);

        if (atomsConnection != nullptr)
            for (const auto* name : windowManagerAtoms)
                XInternAtom (atomsConnection, name, False);
    }

    int reportedXErrors()
    {
        return errorCount.load();
    }

    void releaseXDisplay()
    {
        if (atomsConnection != nullptr)
            XCloseDisplay (std::exchange (atomsConnection, nullptr));
    }
}
