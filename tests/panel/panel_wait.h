#pragma once

// Waiting for conditions while the message loop runs, with a deadline that only a hang reaches.

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace panel
{
    /** Runs the message loop until the condition holds; false if it still fails after 10 s. */
    inline bool waitUntil (const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }

    /** Runs the message loop until every message posted before the call has been handled (such as
        the click that a button posts to itself for the Return key); false after 10 s.
    */
    inline bool handlePostedMessages()
    {
        auto handled = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([handled] { *handled = true; });
        return waitUntil ([handled] { return handled->load(); });
    }
}
