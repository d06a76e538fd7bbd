#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

/** Files that the application reads whole and that are small by nature: a saved state or the
    settings. Anything else (a FIFO, a device, a directory, a huge file) is refused at once: opening
    never waits and no more than maxBytes are ever read.
*/
namespace SmallFile
{
    /** The largest file accepted; a state or the settings take a few kilobytes. */
    inline constexpr int64_t maxBytes = 1 << 20;

    /** The file's bytes if it names a regular file (links followed) of at most maxBytes. */
    std::optional<juce::MemoryBlock> read (const juce::File& file);

    /** False if something exists at the file's path that read() would refuse; checked without
        opening it.
    */
    bool isAbsentOrReadable (const juce::File& file);
}
