#pragma once

// The display's side of the panel tests: what a window manager does to a window, and the pixels
// the screen shows.

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace panel
{
    /** A connection of its own to the test's display. */
    class WindowSystem
    {
    public:
        WindowSystem();
        ~WindowSystem();

        /** Minimises or restores a top-level window as a window manager does: the window is unmapped
            and marked iconic and hidden (both the ICCCM and the EWMH state), or the reverse.
        */
        void setMinimised (void* windowHandle, bool minimised);

        /** The screen's pixels in an area, opaque. */
        juce::Image grab (juce::Rectangle<int> screenArea);

    private:
        struct Connection;
        std::unique_ptr<Connection> connection;
    };
}
