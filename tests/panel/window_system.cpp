/*
 * Opens an X connection of its own on construction and closes it on destruction, so that a test
 * can act on windows and read the screen apart from the framework's connection. setMinimised
 * writes both the ICCCM WM_STATE and the EWMH _NET_WM_STATE properties, maps or unmaps the window,
 * and then waits on XSync so that the change has reached the server when it returns. grab copies a
 * rectangle of the root window into an opaque RGB juce::Image.
 */
#include "window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace panel
{
    struct WindowSystem::Connection
    {
        // With a null name, XOpenDisplay uses the DISPLAY environment variable; it gives null when
        // no server answers, which the destructor checks before closing.
        Display* display = XOpenDisplay (nullptr);
    };

    WindowSystem::WindowSystem()
        : connection (std::make_unique<Connection>())
    {
    }

    WindowSystem::~WindowSystem()
    {
        if (connection->display != nullptr)
            XCloseDisplay (connection->display);
    }

    void WindowSystem::setMinimised (void* windowHandle, bool minimised)
    {
        auto* display = connection->display;
        // The handle carries the native X window id as a pointer, so it is cast back through a
        // pointer-sized integer to get the Window.
        const auto window = (Window) (juce::pointer_sized_int) windowHandle;
        const auto wmState = XInternAtom (display, "WM_STATE", False);
        const auto netWmState = XInternAtom (display, "_NET_WM_STATE", False);
        // WM_STATE holds two 32-bit items, the state and an icon window; 0 stands for no icon
        // window. Format-32 properties are passed to Xlib as arrays of long.
        long iccmState[] { minimised ? IconicState : NormalState, 0 };

        XChangeProperty (display, window, wmState, wmState, 32, PropModeReplace, (unsigned char*) iccmState, 2);

        if (minimised)
        {
            long hidden[] { (long) XInternAtom (display, "_NET_WM_STATE_HIDDEN", False) };
            XChangeProperty (display, window, netWmState, XA_ATOM, 32, PropModeReplace, (unsigned char*) hidden, 1);
            XUnmapWindow (display, window);
        }
        else
        {
            XDeleteProperty (display, window, netWmState);
            XMapWindow (display, window);
        }

        // XSync waits until the server has handled every request above, so a test that checks the
        // window right after this call sees the new state.
        XSync (display, False);
    }

    juce::Image WindowSystem::grab (juce::Rectangle<int> area)
    {
        auto* display = connection->display;
        auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned int) area.getWidth(),
                                 (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

        // A failed read, such as an area that lies outside the root window, gives a null Image.
        if (image == nullptr)
            return {};

        juce::Image result (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                // The shifts take red at bits 16 to 23, green at 8 to 15 and blue at 0 to 7; for
                // example, a pixel of 0x336699 gives the colour (0x33, 0x66, 0x99).
                const auto pixel = XGetPixel (image, x, y);
                result.setPixelAt (x, y,
                                   juce::Colour ((juce::uint8) ((pixel & image->red_mask) >> 16),
                                                 (juce::uint8) ((pixel & image->green_mask) >> 8),
                                                 (juce::uint8) (pixel & image->blue_mask)));
            }
        }

        // The XImage belongs to this method and is freed only after every pixel has been copied
        // out of it.
        XDestroyImage (image);
        return result;
    }
}
