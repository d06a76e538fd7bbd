/*
 * Installs handlers for SIGINT, SIGTERM and SIGHUP that write one byte to a non-blocking pipe,
 * while the message loop watches the reading end and drain empties it and then runs the callback
 * on the message thread. The constructor keeps the handlers it replaces, and the destructor puts
 * them back before closing the pipe.
 */
#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

QuitSignals::QuitSignals (std::function<void()> callback)
    : onQuitRequested (std::move (callback))
{
    // If the pipe cannot be made, no handler is installed and the destructor does nothing.
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    writeEnd = pipeEnds[1];
    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int) { drain(); });

    struct sigaction action {};
    action.sa_handler = handle;
    action.sa_flags = SA_RESTART;
    sigemptyset (&action.sa_mask);

    for (size_t i = 0; i < std::size (signals); ++i)
        ::sigaction (signals[i], &action, &previous[i]);
}

QuitSignals::~QuitSignals()
{
    if (pipeEnds[0] < 0)
        return;

    for (size_t i = 0; i < std::size (signals); ++i)
        ::sigaction (signals[i], &previous[i], nullptr);

    writeEnd = -1;
    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}

void QuitSignals::handle (int) noexcept
{
    // Only async-signal-safe calls here; a full pipe already holds a request.
    const int savedErrno = errno;
    const char byte = 1;
    // The pipe is non-blocking, so a full pipe makes this write fail instead of stopping the
    // handler.
    [[maybe_unused]] const auto written = ::write (writeEnd, &byte, 1);
    errno = savedErrno;
}

void QuitSignals::drain()
{
    char bytes[64];

    // Reading until the pipe is empty means several signals that arrive together give a single
    // callback.
    while (::read (pipeEnds[0], bytes, sizeof (bytes)) > 0)
    {
    }

    onQuitRequested();
}
