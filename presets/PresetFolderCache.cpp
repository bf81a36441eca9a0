#include "presets/PresetFolderCache.h"

#include "presets/PresetManager.h"

#include <algorithm>

namespace vorn
{
namespace
{
// Natural file-name order with case ignored; the whole name only makes the
// order repeatable.
struct SortedPreset
{
    PresetFolderCache::Preset preset;
    juce::String stem, fileName;
    size_t index = 0;

    bool operator< (const SortedPreset& other) const
    {
        const int natural = stem.compareNatural (other.stem, false);
        if (natural != 0)
            return natural < 0;
        return fileName < other.fileName;
    }
};

// The same names, in the same order.
bool sameNames (const std::vector<ListedFileStamp>& a, const std::vector<ListedFileStamp>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (const ListedFileStamp& x, const ListedFileStamp& y) { return x.name == y.name; });
}
} // namespace

PresetFolderCache& PresetFolderCache::shared()
{
    static PresetFolderCache cache;
    return cache;
}

juce::String PresetFolderCache::readName (const juce::File& file, FileStamp& handleStamp)
{
    numFilesRead.fetch_add (1, std::memory_order_relaxed);

    if (auto xml = PresetManager::parsePresetFile (file, &handleStamp))
        if (xml->hasAttribute ("name") && xml->getStringAttribute ("name").length() <= PresetManager::maxPresetNameLength)
            return xml->getStringAttribute ("name");

    return file.getFileNameWithoutExtension();
}

std::shared_ptr<const PresetFolderCache::Listing> PresetFolderCache::list (const juce::File& folder,
                                                                           std::vector<ListedFileStamp> scan)
{
    const auto folderPath = folder.getFullPathName();
    const auto count = scan.size();

    // Taken before any file is read: a file is trusted only when it last
    // changed well before this moment, and so before its reading began.
    const auto customClock = clock.load (std::memory_order_acquire);
    const auto readAt = customClock != nullptr ? customClock() : fileSystemTimeNow();

    // The name of each file, and the stamp it is remembered under: that of
    // the handle it was read through, or none while it could not be read.
    std::vector<juce::String> names (count);
    std::vector<FileStamp> stamps (count);
    std::vector<size_t> unread;

    // The folder's last listing, when it lists the same names in the same
    // order: its order is kept, and only the files whose stamps changed or
    // that it did not trust (listed in changed) are looked at.
    std::shared_ptr<const Listing> base;
    std::vector<size_t> changed;

    {
        const std::scoped_lock held (lock);
        const auto found = folders.find (folderPath);
        Folder* known = found != folders.end() ? &found->second : nullptr;

        if (known != nullptr)
        {
            known->lastUse = ++uses;
            if (known->last != nullptr)
            {
                if (known->last->settled && known->last->scan == scan)
                    return known->last;
                if (sameNames (known->last->scan, scan))
                    base = known->last;
            }
        }

        for (size_t i = 0; i < count; ++i)
        {
            if (base != nullptr)
            {
                if (base->trusted[i] && scan[i] == base->scan[i])
                {
                    names[i] = base->names[i];
                    stamps[i] = scan[i].stamp;
                    continue;
                }
                changed.push_back (i);
            }

            if (! scan[i].regular)
                continue;

            if (known != nullptr)
            {
                if (const auto file = known->files.find (scan[i].name);
                    file != known->files.end() && file->second.stamp == scan[i].stamp)
                {
                    names[i] = file->second.name;
                    stamps[i] = file->second.stamp;
                    continue;
                }
            }

            unread.push_back (i);
        }
    }

    // Built by hand rather than with getChildFile, which would read a leading
    // "~" as a home folder.
    const auto prefix = folderPath + juce::File::getSeparatorString();

    auto listing = std::make_shared<Listing>();
    listing->folder = folder;
    listing->settled = true;

    // Read without the lock, so that one folder's reading holds up no other
    // instance; two instances reading the same new file both read it.
    std::vector<bool> recent (count, false);
    for (const auto i : unread)
    {
        names[i] = readName (juce::File (prefix + scan[i].name), stamps[i]);
        recent[i] = mayHideLaterChanges (stamps[i], readAt);
    }

    listing->trusted.assign (count, true);

    for (size_t i = 0; i < count; ++i)
    {
        // Anything the listing saw as no regular file is never opened.
        if (! scan[i].regular)
        {
            if (names[i].isEmpty())
                names[i] = juce::File (prefix + scan[i].name).getFileNameWithoutExtension();
        }
        else if (stamps[i] != scan[i].stamp || recent[i])
        {
            // Changed since it was listed, not read at all, or changed so
            // recently that the next change might not show.
            listing->trusted[i] = false;
            listing->settled = false;
        }
    }

    listing->presets.reserve (count);

    if (base != nullptr)
    {
        listing->order = base->order;
        for (size_t k = 0; k < count; ++k)
            listing->presets.push_back ({ base->presets[k].file, names[listing->order[k]] });
    }
    else
    {
        std::vector<SortedPreset> sorted;
        sorted.reserve (count);
        for (size_t i = 0; i < count; ++i)
        {
            juce::File file (prefix + scan[i].name);
            auto stem = file.getFileNameWithoutExtension();
            sorted.push_back ({ { std::move (file), names[i] }, std::move (stem), scan[i].name, i });
        }

        // A stable merge sort stays well-behaved even if two names compare oddly.
        std::stable_sort (sorted.begin(), sorted.end());

        listing->order.reserve (count);
        for (auto& entry : sorted)
        {
            listing->presets.push_back (std::move (entry.preset));
            listing->order.push_back (entry.index);
        }
    }

    listing->names = std::move (names);
    listing->scan = std::move (scan);

    remember (folderPath, listing, stamps, recent, base, changed);
    return listing;
}

void PresetFolderCache::remember (const juce::String& folderPath,
                                  const std::shared_ptr<const Listing>& listing,
                                  const std::vector<FileStamp>& stamps,
                                  const std::vector<bool>& recent,
                                  const std::shared_ptr<const Listing>& base,
                                  const std::vector<size_t>& changed)
{
    const std::scoped_lock held (lock);

    // A folder that lists nothing has nothing to remember.
    if (listing->scan.empty())
    {
        folders.erase (folderPath);
        return;
    }

    const auto& scan = listing->scan;
    auto& folder = folders[folderPath];

    // Each file under the stamp of the handle it was read through; a file
    // that could not be read, or changed too shortly before it was, is not
    // remembered and is read again next time.
    const auto isKnown = [&] (size_t i) { return scan[i].regular && stamps[i].size >= 0 && ! recent[i]; };

    if (base != nullptr && folder.last == base)
    {
        // The same names as the listing remembered: only the changed ones
        // are written.
        for (const auto i : changed)
        {
            if (isKnown (i))
                folder.files[scan[i].name] = { stamps[i], listing->names[i] };
            else
                folder.files.erase (scan[i].name);
        }
    }
    else
    {
        // Exactly the files this listing holds.
        std::unordered_map<juce::String, KnownFile> files;
        files.reserve (scan.size());
        for (size_t i = 0; i < scan.size(); ++i)
            if (isKnown (i))
                files[scan[i].name] = { stamps[i], listing->names[i] };
        folder.files = std::move (files);
    }

    folder.last = listing;
    folder.lastUse = ++uses;

    // Beyond the most folders kept, the one listed longest ago is forgotten.
    if (folders.size() > maxFolders)
        folders.erase (std::min_element (folders.begin(), folders.end(),
                                         [] (const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; }));
}

} // namespace vorn
