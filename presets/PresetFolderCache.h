#pragma once

#include "readers/RegularFileReader.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vorn
{

/** What the user preset files of each folder are listed as, shared by every
    preset list in the process: a file one instance has read, no other reads
    again. Each file's name is remembered with the stamp of the handle it was
    read through, and taken again while the folder's listing gives the file
    that same stamp. A file changed so shortly before it was read that a
    later change could keep its stamp is not remembered: it is read again at
    the next listing, until it was read well after its last change. The files
    a folder no longer lists are forgotten when it is listed again, and only
    the folders listed last are remembered.

    Used from the message thread and the host's threads, never from the audio
    thread: it locks and allocates. */
class PresetFolderCache
{
public:
    /** A preset file and the name it is listed under. */
    struct Preset
    {
        juce::File file;
        juce::String name;
    };

    /** A folder's presets in list order (natural file-name order with case
        ignored), and the listing they were made from. */
    struct Listing
    {
        juce::File folder;
        std::vector<ListedFileStamp> scan;
        std::vector<Preset> presets;

        // Each scanned file's name, in the scan's order, and the place in the
        // scan of each preset, in list order.
        std::vector<juce::String> names;
        std::vector<size_t> order;

        // Whether each scanned file's name holds while a listing gives it the
        // stamp this one did: not for a file that could not be read, that
        // changed between the listing and its reading, or that changed too
        // shortly before it was read (see mayHideLaterChanges).
        std::vector<bool> trusted;

        // Every scanned file is trusted: the same listing again gives the
        // same presets.
        bool settled = false;
    };

    /** Where the moment a listing reads its files is taken from. */
    using Clock = FileTime (*)();

    /** The one cache of the process. */
    static PresetFolderCache& shared();

    /** The presets of folder, from scan (what listFilesWithExtension gave for
        it). Only regular files whose names are not remembered under their
        listed stamps are opened; anything else is listed by its file name. */
    std::shared_ptr<const Listing> list (const juce::File& folder, std::vector<ListedFileStamp> scan);

    /** How many files have been opened to learn their names, in all. */
    int filesRead() const noexcept { return numFilesRead.load (std::memory_order_relaxed); }

    /** Tests only: the clock listings read the time from, or nullptr for the
        file systems' own. */
    void setClock (Clock newClock) noexcept { clock.store (newClock, std::memory_order_release); }

    /** The most folders whose files are remembered at once. */
    static constexpr size_t maxFolders = 8;

private:
    struct KnownFile
    {
        FileStamp stamp;
        juce::String name;
    };

    struct Folder
    {
        std::unordered_map<juce::String, KnownFile> files;
        std::shared_ptr<const Listing> last;
        juce::uint64 lastUse = 0;
    };

    juce::String readName (const juce::File& file, FileStamp& handleStamp);
    void remember (const juce::String& folderPath, const std::shared_ptr<const Listing>& listing,
                   const std::vector<FileStamp>& stamps, const std::vector<bool>& recent,
                   const std::shared_ptr<const Listing>& base,
                   const std::vector<size_t>& changed);

    std::mutex lock;
    std::map<juce::String, Folder> folders;
    juce::uint64 uses = 0;
    std::atomic<int> numFilesRead { 0 };
    std::atomic<Clock> clock { nullptr };
};

} // namespace vorn
