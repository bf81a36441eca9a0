#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace vorn
{

/** What a file looked like when it was read: its size and its modification
    time in whole seconds, the resolution every platform's listing gives. */
struct FileStamp
{
    juce::int64 size = -1;
    juce::int64 modifiedSeconds = 0;

    bool operator== (const FileStamp& other) const { return size == other.size && modifiedSeconds == other.modifiedSeconds; }
    bool operator!= (const FileStamp& other) const { return ! operator== (other); }
};

/** The whole content of a regular file of 1 to maxBytes bytes, or nothing.
    The file is opened once, without waiting (a pipe or a device put in its
    place never blocks the caller), and checked on the open handle: regular,
    and within the size. Short reads are read on until the end. When stamp
    is given it receives what the handle reported. */
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes, FileStamp* stamp = nullptr);

/** A file found in a folder: its name, and what the listing says of it. */
struct ListedFileStamp
{
    juce::String name;
    FileStamp stamp;

    bool operator== (const ListedFileStamp& other) const { return stamp == other.stamp && name == other.name; }
};

/** Everything in folder (not below it) whose name ends in extension (ASCII,
    in any case) and that is not a folder, hidden files included, in the
    folder's own order. One look-up each, relative to the folder. */
std::vector<ListedFileStamp> listFilesWithExtension (const juce::File& folder, const juce::String& extension);

} // namespace vorn
