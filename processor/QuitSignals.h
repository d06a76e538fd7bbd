#pragma once

#include <csignal>
#include <functional>
#include <iterator>

/** Turns SIGINT, SIGTERM and SIGHUP into a call on the message thread: the handler only writes a
    byte to a pipe, whose reading end the message loop watches. One instance at a time; the
    handlers that were in place come back when it goes.
*/
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuitRequested);
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    static void handle (int signal) noexcept;
    void drain();

    static constexpr int signals[] = { SIGINT, SIGTERM, SIGHUP };
    static inline volatile std::sig_atomic_t writeEnd = -1;

    std::function<void()> onQuitRequested;
    int pipeEnds[2] { -1, -1 };
    struct sigaction previous[std::size (signals)] {};
};
