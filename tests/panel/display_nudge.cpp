/*
 * Writes a zero integer property to a given window over the test's own display connection, then
 * flushes so the change reaches the server at once.
 */
#include "display_nudge.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdexcept>

namespace
{
    Display* connection()
    {
        // Opened on the first call and kept; if that open fails, every call throws.
        static Display* const display = XOpenDisplay (nullptr);

        if (display == nullptr)
            throw std::runtime_error ("no display");

        return display;
    }
}

void panel::display::nudge (unsigned long window)
{
    auto* display = connection();
    static const auto property = XInternAtom (display, "SPOOLWARP_TEST_NUDGE", False);
    const long value = 0;
    XChangeProperty (display, (Window) window, property, XA_INTEGER, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&value),
                     1);
    XFlush (display);
}
