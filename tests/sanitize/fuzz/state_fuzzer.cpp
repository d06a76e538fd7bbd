// libFuzzer target: any bytes handed to setStateInformation. Every value stays within 0..1, and what
// loads must save and load again to the same bytes; nothing may crash, hang, leak or run into
// undefined behaviour.

#include "PluginProcessor.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
    bool allWithinTheUnitRange (const SpoolwarpAudioProcessor& processor)
    {
        for (auto* parameter : processor.params)
            if (! (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f))
                return false;

        return true;
    }
}

// The entry point libFuzzer calls with each input.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static SpoolwarpAudioProcessor processor;
    static SpoolwarpAudioProcessor reloaded;

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    processor.setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    if (! allWithinTheUnitRange (processor))
        std::abort();

    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock savedAgain;
    reloaded.getStateInformation (savedAgain);

    if (savedAgain != saved)
        std::abort();

    return 0;
}
