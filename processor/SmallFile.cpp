#include "SmallFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    bool isSmallRegularFile (const struct stat& info) noexcept
    {
        return S_ISREG (info.st_mode) && info.st_size <= SmallFile::maxBytes;
    }

    /** Closes a descriptor when it goes. */
    struct Descriptor
    {
        explicit Descriptor (int fdToOwn) noexcept
            : fd (fdToOwn)
        {
        }

        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }

        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;

        const int fd;
    };
}

std::optional<juce::MemoryBlock> SmallFile::read (const juce::File& file)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const Descriptor descriptor (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};

    if (descriptor.fd < 0 || ::fstat (descriptor.fd, &info) != 0 || ! isSmallRegularFile (info))
        return std::nullopt;

    // One byte of room beyond the size: a file that grew since fstat fills it and is refused.
    juce::MemoryBlock block ((size_t) info.st_size + 1);
    size_t done = 0;

    while (done < block.getSize())
    {
        const auto got = ::read (descriptor.fd, static_cast<char*> (block.getData()) + done, block.getSize() - done);

        if (got == 0)
            break;

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return std::nullopt;

        done += (size_t) got;
    }

    if (done == block.getSize())
        return std::nullopt;

    block.setSize (done);
    return block;
}

bool SmallFile::isAbsentOrReadable (const juce::File& file)
{
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;

    return isSmallRegularFile (info);
}
