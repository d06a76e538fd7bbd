#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a window within the sizes its own constrainer allows, whatever resized it: the window
    manager, another program or the framework. While the window is larger than allowed, none of
    it is painted, and once it has been resized it is brought back within the limits.
*/
class WindowSizeGuard
{
public:
    WindowSizeGuard() = default;
    ~WindowSizeGuard();

    /** Guards the top-level component of the given one (which may be that component itself) in
        place of the window guarded before. A window with no constrainer, or with a cached image of
        its own, is left alone.
    */
    void guardWindowOf (juce::Component& component);

private:
    class Guard;

    void release();

    juce::Component::SafePointer<juce::Component> window;
    Guard* guard = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WindowSizeGuard)
};
