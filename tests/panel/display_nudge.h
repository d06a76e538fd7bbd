#pragma once

// Kept apart from the framework's headers: the window system's headers define names that clash
// with the framework's.

namespace panel::display
{
    /** Changes a property of the window over a connection of the test's own, so that the display
        sends the window's owner an event. The framework reads its connection only when new data
        arrives there: events that came in with the reply to one of its requests wait in its queue
        until then.
    */
    void nudge (unsigned long window);
}
