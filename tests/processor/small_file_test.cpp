/*
 * Checks that SmallFile::read returns bytes only for regular files no larger than
 * SmallFile::maxBytes, reached directly or through a symbolic link. It must refuse, without
 * blocking, files one byte over the limit, FIFOs, devices, directories and missing paths. Each
 * table entry builds its path in a fresh temporary folder, and the read runs on a std::async
 * thread with a ten second limit. The result's presence and size are compared with the entry, and
 * SmallFile::isAbsentOrReadable is checked on the same path. A second test compares the returned
 * bytes one for one, including a zero byte in the middle.
 */
#include "SmallFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using namespace std::chrono_literals;

    // One path to try and the result SmallFile::read must give for it; size is ignored when
    // accepted is false.
    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File& folder)> make;   // creates the path in folder
        bool accepted;
        int64_t size;   // of the bytes read, when accepted
    };

    // truncate sets the new empty file's length directly, so a 200 MB case needs no buffer; EXPECT
    // rather than ASSERT is used because gtest's ASSERT macros only work in functions returning
    // void.
    juce::File regularFile (const juce::File& folder, int64_t size)
    {
        const auto file = folder.getChildFile ("regular");
        file.create();
        EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);
        return file;
    }

    // Opening a FIFO for reading blocks until a writer appears, which is why each read in the
    // table test runs on its own thread with a time limit.
    juce::File fifo (const juce::File& folder)
    {
        const auto file = folder.getChildFile ("fifo");
        EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        return file;
    }

    // The true argument lets the link replace an existing one of the same name.
    juce::File linkTo (const juce::File& folder, const juce::File& target)
    {
        const auto link = folder.getChildFile ("link");
        EXPECT_TRUE (target.createSymbolicLink (link, true));
        return link;
    }

    // 200 << 20 is 209715200 bytes, far past the limit. The two boundary entries pin maxBytes
    // itself as accepted and maxBytes + 1 as refused. The directory entry returns the temporary
    // folder itself.
    const Case cases[] = {
        { "a state", [] (const juce::File& f) { return regularFile (f, 856); }, true, 856 },
        { "empty", [] (const juce::File& f) { return regularFile (f, 0); }, true, 0 },
        { "the largest accepted", [] (const juce::File& f) { return regularFile (f, SmallFile::maxBytes); }, true, SmallFile::maxBytes },
        { "one byte too large", [] (const juce::File& f) { return regularFile (f, SmallFile::maxBytes + 1); }, false, 0 },
        { "200 MB", [] (const juce::File& f) { return regularFile (f, 200 << 20); }, false, 0 },
        { "a link to a state", [] (const juce::File& f) { return linkTo (f, regularFile (f, 856)); }, true, 856 },
        { "a FIFO", fifo, false, 0 },
        { "a link to a FIFO", [] (const juce::File& f) { return linkTo (f, fifo (f)); }, false, 0 },
        { "/dev/zero", [] (const juce::File&) { return juce::File ("/dev/zero"); }, false, 0 },
        { "/dev/urandom", [] (const juce::File&) { return juce::File ("/dev/urandom"); }, false, 0 },
        { "a link to /dev/zero", [] (const juce::File& f) { return linkTo (f, juce::File ("/dev/zero")); }, false, 0 },
        { "a directory", [] (const juce::File& f) { return f; }, false, 0 },
        { "missing", [] (const juce::File& f) { return f.getChildFile ("missing"); }, false, 0 },
    };
}

// Each read runs on a thread of its own, so that one that blocks fails the test instead of hanging it.
TEST (SmallFile, ReadsOnlySmallRegularFilesAndNeverWaits)
{
    for (const auto& c : cases)
    {
        // TemporaryFile only supplies an unused path; createDirectory turns it into the folder the
        // case builds in, and deleteRecursively clears it before the next case reuses the names
        // regular, fifo and link.
        juce::TemporaryFile folder;
        ASSERT_TRUE (folder.getFile().createDirectory());
        const auto file = c.make (folder.getFile());

        // The file is captured by value so the thread holds its own copy of the path.
        auto reading = std::async (std::launch::async, [file] { return SmallFile::read (file); });
        ASSERT_EQ (reading.wait_for (10s), std::future_status::ready) << c.name << ": the read blocked";
        const auto data = reading.get();

        EXPECT_EQ (data.has_value(), c.accepted) << c.name;

        if (data.has_value())
        {
            EXPECT_EQ ((int64_t) data->getSize(), c.size) << c.name;
        }

        // A missing path counts as absent-or-readable although read refuses it; for every other
        // entry the answer must match whether read accepted it, so a FIFO, device or directory
        // gives false.
        EXPECT_EQ (SmallFile::isAbsentOrReadable (file), c.accepted || std::string (c.name) == "missing") << c.name;
        folder.getFile().deleteRecursively (false);
    }
}

TEST (SmallFile, ReadsTheBytesOfTheFile)
{
    juce::TemporaryFile file;
    // The 18 bytes are the 13 of the tag and newline, one zero byte, then the four of tail; read
    // must return all of them rather than stop at the zero.
    const juce::String text ("<OrqPRESET/>\n\0tail", 18);
    ASSERT_TRUE (file.getFile().replaceWithData (text.toRawUTF8(), 18));

    const auto data = SmallFile::read (file.getFile());
    ASSERT_TRUE (data.has_value());
    EXPECT_EQ (*data, juce::MemoryBlock (text.toRawUTF8(), 18));
}
