#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/FactoryPresets.h"
#include "presets/PresetFolderCache.h"
#include "readers/RegularFileReader.h"
#include "readers/UntrustedXml.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace vorn
{

// Everything the plug-in knows about presets: the factory list, the user
// preset files, the combined preset list, the current entry, the user preset
// folder and the snapshot against which the preset bar shows its modified
// mark. The members are public; the processor and the preset bar read and
// write them directly.
class PresetManager
{
public:
    struct Entry
    {
        juce::String name;
        juce::String category;
        bool isFactory = true;
        int factoryIndex = -1;
        juce::File file;
    };

    PresetManager (juce::AudioProcessorValueTreeState& tree,
                   std::vector<FactoryPreset> factoryList,
                   juce::String product,
                   juce::String fileExtension,
                   juce::StringArray excluded);

    // Rebuilds the list from the factory presets and the user folder and
    // finds the current preset again by name and kind (entry 0 otherwise).
    void refresh();

    // Records the normalised value of every covered parameter.
    void takeSnapshot();

    // Applies entry index: covered parameters take the preset's values or
    // their defaults. Out-of-range indices do nothing.
    void load (int index);

    // Writes the current values as a user preset under name (trimmed), then
    // lists it and makes it current. Does nothing when the name is blank or
    // the file cannot be written.
    void saveUser (const juce::String& name);

    // The parameters presets cover, in parameter order: ranged and not excluded.
    std::vector<juce::RangedAudioParameter*> coveredParameters() const;

    // The file a user preset of this (already trimmed) name is saved to.
    juce::File fileForName (const juce::String& trimmedName) const;

    // <config folder>/Vornwell/<product>/Presets. On Linux the config folder
    // is $XDG_CONFIG_HOME when that names an absolute path, else the
    // framework's user application-data folder.
    static juce::File defaultUserFolder (const juce::String& product);

    // Preset files larger than this are never parsed; real ones are ~2 KB.
    static constexpr juce::int64 maxPresetFileBytes = (juce::int64) maxUntrustedXmlBytes;

    // The longest preset name kept, in characters: a longer name in a file
    // lists the file by its file name, and a longer one in a state is dropped.
    static constexpr int maxPresetNameLength = maxUntrustedNameLength;

    // The document of a preset file, or null when it is missing, empty, too
    // large, not a regular file, nested too deeply or not XML. The file is
    // opened once and checked on its handle; stamp receives what it reported.
    static std::unique_ptr<juce::XmlElement> parsePresetFile (const juce::File& file, FileStamp* stamp = nullptr);

    std::function<void()> onBeforeLoad;
    std::function<void()> onAfterLoad;
    juce::AudioProcessorValueTreeState& apvts;
    std::vector<FactoryPreset> factory;
    juce::String productName;
    juce::String extension;
    juce::StringArray excludedIds;
    std::vector<Entry> entries;
    int currentIndex = 0;
    juce::File userFolder;
    std::vector<std::pair<juce::String, float>> snapshot;

private:
    // Lists the user files of scan through the process's shared cache.
    void listUserFiles (std::vector<ListedFileStamp> scan);

    // The folder's last listing, shared with every other instance, and the
    // entries it gave.
    std::shared_ptr<const PresetFolderCache::Listing> lastListing;
    std::vector<Entry> lastUserEntries;

    void applyTarget (juce::RangedAudioParameter& p, float target) const;
    void setCurrentPresetProperties (const Entry& e);

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

} // namespace vorn
