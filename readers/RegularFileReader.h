#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace vorn
{

/** What tells one state of a file from another. On Linux and macOS: the
    device and file number it lives at, its size, and the times of its last
    modification and of its last status change, to the nanosecond; a rewrite,
    a rename over it or a time set back gives another stamp, as the
    status-change time moves with every change and no call sets it. On
    Windows: what a folder listing and a handle both give, the size and the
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
};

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
