#pragma once

// What a test process needs of the X display that a JUCE application gets from the framework or
// from a window manager.

namespace panel
{
    /** Before the framework opens the display: makes Xlib safe for the OpenGL render thread,
        interns the window-manager atoms that the framework looks up without creating them, and
        installs an X error handler that reports an error and goes on, as an application's does.
    */
    void prepareXDisplay();

    /** How many X errors the handler has reported so far. */
    int reportedXErrors();

    /** Closes the connection that keeps the atoms interned; call it before the framework shuts down. */
    void releaseXDisplay();
}
