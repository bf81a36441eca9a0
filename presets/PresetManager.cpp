#include "presets/PresetManager.h"

#include "readers/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vorn
{
namespace
{
constexpr const char* presetRootTag = "VornwellPreset";
constexpr const char* paramTag = "PARAM";
constexpr int maxFileNameStemLength = 80;
constexpr size_t maxFileNameBytes = 255;
constexpr float loadThreshold = 1.0e-6f;

const juce::Identifier presetNameId ("presetName");
const juce::Identifier presetIsUserId ("presetIsUser");
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& tree,
                              std::vector<FactoryPreset> factoryList,
                              juce::String product,
                              juce::String fileExtension,
                              juce::StringArray excluded)
    : apvts (tree),
      factory (std::move (factoryList)),
      productName (std::move (product)),
      extension (std::move (fileExtension)),
      excludedIds (std::move (excluded))
{
    userFolder = defaultUserFolder (productName);
    refresh();
    takeSnapshot();
}

juce::File PresetManager::defaultUserFolder (const juce::String& product)
{
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

   #if JUCE_LINUX || JUCE_BSD
    if (const char* configHome = std::getenv ("XDG_CONFIG_HOME"))
    {
        const auto path = juce::String::fromUTF8 (configHome);
        if (path.startsWithChar ('/'))
            base = juce::File (path);
    }
   #endif

    return base.getChildFile ("Vornwell").getChildFile (product).getChildFile ("Presets");
}

std::vector<juce::RangedAudioParameter*> PresetManager::coveredParameters() const
{
    std::vector<juce::RangedAudioParameter*> covered;

    for (auto* p : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! excludedIds.contains (ranged->getParameterID(), false))
                covered.push_back (ranged);

    return covered;
}

std::unique_ptr<juce::XmlElement> PresetManager::parsePresetFile (const juce::File& file, FileStamp* stamp)
{
    const auto data = readRegularFile (file, (size_t) maxPresetFileBytes, stamp);
    if (! data)
        return {};

    return parseUntrustedXml (static_cast<const char*> (data->getData()), data->getSize());
}

void PresetManager::listUserFiles (std::vector<ListedFileStamp> scan)
{
    lastListing = PresetFolderCache::shared().list (userFolder, std::move (scan));

    const juce::String category ("User");
    lastUserEntries.clear();
    lastUserEntries.reserve (lastListing->presets.size());
    for (const auto& preset : lastListing->presets)
        lastUserEntries.push_back ({ preset.name, category, false, -1, preset.file });
}

void PresetManager::refresh()
{
    juce::String rememberedName;
    bool rememberedIsUser = false;

    if (juce::isPositiveAndBelow (currentIndex, (int) entries.size()))
    {
        rememberedName = entries[(size_t) currentIndex].name;
        rememberedIsUser = ! entries[(size_t) currentIndex].isFactory;
    }
    else if (! factory.empty())
    {
        rememberedName = factory.front().name;
    }

    entries.clear();

    for (size_t i = 0; i < factory.size(); ++i)
        entries.push_back ({ factory[i].name, factory[i].category, true, (int) i, juce::File() });

    auto scan = listFilesWithExtension (userFolder, extension);

    // The same folder listing the same files with the same stamps, in the
    // same order, as the last time every one of them was known: the same
    // entries, without a look at the shared cache.
    if (! (lastListing != nullptr && lastListing->settled && lastListing->folder == userFolder && lastListing->scan == scan))
        listUserFiles (std::move (scan));

    entries.insert (entries.end(), lastUserEntries.begin(), lastUserEntries.end());

    currentIndex = 0;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].name == rememberedName && entries[i].isFactory != rememberedIsUser)
        {
            currentIndex = (int) i;
            break;
        }
    }
}

void PresetManager::takeSnapshot()
{
    snapshot.clear();

    for (auto* p : coveredParameters())
        snapshot.emplace_back (p->getParameterID(), p->getValue());
}

void PresetManager::applyTarget (juce::RangedAudioParameter& p, float target) const
{
    const float n = p.convertTo0to1 (target);

    if (std::abs (n - p.getValue()) < loadThreshold)
        return;

    p.beginChangeGesture();
    p.setValue (n);
    p.sendValueChangedMessageToListeners (n);
    p.endChangeGesture();
}

void PresetManager::setCurrentPresetProperties (const Entry& e)
{
    apvts.state.setProperty (presetNameId, e.name, nullptr);
    apvts.state.setProperty (presetIsUserId, ! e.isFactory, nullptr);
}

void PresetManager::load (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) entries.size()))
        return;

    const Entry e = entries[(size_t) index];

    if (onBeforeLoad)
        onBeforeLoad();

    const auto covered = coveredParameters();
    auto defaultOf = [] (const juce::RangedAudioParameter* p) { return p->convertFrom0to1 (p->getDefaultValue()); };

    if (e.isFactory)
    {
        const FactoryPreset* preset = juce::isPositiveAndBelow (e.factoryIndex, (int) factory.size())
                                          ? &factory[(size_t) e.factoryIndex]
                                          : nullptr;

        for (auto* p : covered)
        {
            float target = defaultOf (p);

            if (preset != nullptr)
                for (const auto& [id, value] : preset->values)
                    if (id == p->getParameterID())
                        target = value;

            applyTarget (*p, target);
        }
    }
    else
    {
        const auto xml = parsePresetFile (e.file);

        if (xml == nullptr || ! xml->hasTagName (presetRootTag))
        {
            if (onAfterLoad)
                onAfterLoad();
            return;
        }

        for (auto* p : covered)
        {
            float target = defaultOf (p);

            for (auto* child : xml->getChildIterator())
            {
                if (! child->hasTagName (paramTag) || ! child->hasAttribute ("id")
                    || child->getStringAttribute ("id") != p->getParameterID())
                    continue;

                // The leading number of the text, 0 where there is none; a number
                // too large for any range reads as infinite and the range clamps it.
                target = (float) readLeadingNumberOrZero (child->getStringAttribute ("value"));
            }

            applyTarget (*p, target);
        }
    }

    if (onAfterLoad)
        onAfterLoad();

    currentIndex = index;
    setCurrentPresetProperties (e);
    takeSnapshot();
}

juce::File PresetManager::fileForName (const juce::String& trimmedName) const
{
    auto stem = juce::File::createLegalFileName (trimmedName).substring (0, maxFileNameStemLength);

    // File systems take names of at most 255 bytes; 80 characters of a script
    // beyond ASCII can take more, and such a save would fail. The stem loses
    // whole characters from its end until the name fits.
    while (stem.isNotEmpty() && stem.getNumBytesAsUTF8() + extension.getNumBytesAsUTF8() > maxFileNameBytes)
        stem = stem.dropLastCharacters (1);

    // Built by hand rather than with getChildFile, which would read a leading
    // "~" as a home folder: the stem holds no separator, so this is always a
    // direct child of the user folder.
    return juce::File (userFolder.getFullPathName() + juce::File::getSeparatorString() + stem + extension);
}

void PresetManager::saveUser (const juce::String& name)
{
    const auto n = name.trim().substring (0, maxPresetNameLength).trim();
    if (n.isEmpty())
        return;

    if (! userFolder.isDirectory() && ! userFolder.createDirectory().wasOk())
        return;

    juce::XmlElement root (presetRootTag);
    root.setAttribute ("plugin", productName);
    root.setAttribute ("name", n);
    root.setAttribute ("version", 1);

    for (auto* p : coveredParameters())
    {
        auto* child = root.createNewChildElement (paramTag);
        child->setAttribute ("id", p->getParameterID());
        child->setAttribute ("value", (double) p->convertFrom0to1 (p->getValue()));
    }

    const auto target = fileForName (n);
    if (target.getParentDirectory() != userFolder || target.isDirectory())
        return;

    // Written beside the target under a name that is never listed as a
    // preset, then moved into the target's place in one rename.
    const auto tempName = ".saving-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    const juce::TemporaryFile temp (target, userFolder.getNonexistentChildFile (tempName, ".tmp", false));
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return;

        root.writeTo (out);
        out.flush();
        if (out.getStatus().failed())
            return;
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return;

    refresh();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (! entries[i].isFactory && entries[i].file == target)
        {
            currentIndex = (int) i;
            break;
        }
    }

    apvts.state.setProperty (presetNameId, n, nullptr);
    apvts.state.setProperty (presetIsUserId, true, nullptr);
    takeSnapshot();
}

} // namespace vorn
