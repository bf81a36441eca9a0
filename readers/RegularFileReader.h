#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace vorn
{

/** A time as file systems give it: seconds and nanoseconds since their
    epoch (1970 on Linux and macOS, 1601 on Windows). */
struct FileTime
{
    juce::int64 seconds = 0, nanoseconds = 0;
};

/** What tells one state of a file from another. On Linux and macOS: the
    device and file number it lives at, its size, and the times of its last
    modification and of its last status change, to the nanosecond. A rename
    over it gives another file number; a rewrite or a time set back sets the
    status-change time anew (no call sets it), but from a clock that most file
    systems move once a tick of the kernel (4 ms at 250 Hz), so a change
    within the tick of the one before can leave every part of the stamp as it
    was: see mayHideLaterChanges. On Windows: what a folder listing and a handle both give, the size and the
    last-write and creation times in steps of 100 nanoseconds, with no file
    identity. A size of -1 means that nothing was seen. */
struct FileStamp
{
    juce::uint64 device = 0;
    juce::uint64 fileNumber = 0;
    juce::int64 size = -1;
    juce::int64 modifiedSeconds = 0, modifiedNanoseconds = 0;
    juce::int64 changedSeconds = 0, changedNanoseconds = 0;

    bool operator== (const FileStamp& other) const
    {
        return size == other.size && changedNanoseconds == other.changedNanoseconds && changedSeconds == other.changedSeconds
               && modifiedNanoseconds == other.modifiedNanoseconds && modifiedSeconds == other.modifiedSeconds
               && fileNumber == other.fileNumber && device == other.device;
    }
    bool operator!= (const FileStamp& other) const { return ! operator== (other); }

    /** The time every change to the file's content sets: its status-change
        time, or on Windows its last-write time. */
    FileTime changeTime() const noexcept
    {
       #if JUCE_WINDOWS
        return { modifiedSeconds, modifiedNanoseconds };
       #else
        return { changedSeconds, changedNanoseconds };
       #endif
    }
};

/** The time now on the clock file systems take the times of changes from. */
FileTime fileSystemTimeNow() noexcept;

/** How far behind the moment a file was read its change time must lie for a
    later change to be sure to give another stamp.

    A change is stamped with the kernel's coarse clock, which lags the precise
    one by up to a tick: 10 ms at the slowest tick Linux runs at (100 Hz),
    15.6 ms at Windows' usual timer step. Some file systems then round the time
    down to a step of their own (exFAT's 10 ms). 50 ms covers the two together
    with room to spare, and costs no more than a second read of a file changed
    within it. A change time of a whole second is taken to come from a file
    system that keeps whole seconds (ext3's small inodes, HFS+) or two (FAT),
    and is given two seconds more. */
inline constexpr juce::int64 changeMarginNanoseconds = 50'000'000;
inline constexpr juce::int64 wholeSecondsChangeMarginNanoseconds = 2'000'000'000 + changeMarginNanoseconds;

/** Whether a change made to a file after readAt, the moment its content was
    read, could leave it with the stamp it had then (what version-control
    systems call "racily clean"): true unless its change time lies more than
    the margin above before readAt. Such a file's content is not to be taken
    as the stamp's until it has been read again later. A change time ahead of
    readAt (a clock put back) counts as recent. */
bool mayHideLaterChanges (const FileStamp& stamp, FileTime readAt) noexcept;

/** Tests only: a function every stamp the reader and the listing take is
    passed through before it is used (to stand for a file system whose clock
    they control), or nullptr for the stamps as the system gives them. */
using FileStampFilter = void (*) (FileStamp&);
void setFileStampFilter (FileStampFilter filter) noexcept;

/** The whole content of a regular file of 1 to maxBytes bytes, or nothing.
    The file is opened once, without waiting (a pipe or a device put in its
    place never blocks the caller), and checked on the open handle: regular,
    and within the size. Short reads are read on until the end. When stamp
    is given it receives what the open handle reported, whether its content
    was taken or refused; it is left as it was when the file did not open. */
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes, FileStamp* stamp = nullptr);

/** A file found in a folder: its name, whether the listing saw a regular
    file there, and that file's stamp (nothing for anything else). */
struct ListedFileStamp
{
    juce::String name;
    FileStamp stamp;
    bool regular = false;

    bool operator== (const ListedFileStamp& other) const { return stamp == other.stamp && regular == other.regular && name == other.name; }
};

/** Everything in folder (not below it) whose name ends in extension (ASCII,
    in any case) and that is not a folder, hidden files included, in the
    folder's own order. Nothing is opened: what the folder's entry says of its
    type is taken where it says one (a pipe, a device, a socket or a folder),
    and each other name is looked up once, relative to the folder and through
    links. A link whose target is gone is listed as no regular file. */
std::vector<ListedFileStamp> listFilesWithExtension (const juce::File& folder, const juce::String& extension);

} // namespace vorn
