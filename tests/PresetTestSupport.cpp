#include "PresetTestSupport.h"

#include <cstdlib>
#include <unistd.h>

namespace presettest
{
namespace
{
// Set up while the program starts, before any processor exists, so that no
// test ever lists or writes the real user's preset folder.
struct TestConfigHome
{
    juce::String path;

    TestConfigHome()
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/vornclamp-tests-XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
            std::abort();

        path = juce::String (pattern);
        setenv ("XDG_CONFIG_HOME", pattern.c_str(), 1);
    }

    ~TestConfigHome() { juce::File (path).deleteRecursively (false); }
};

TestConfigHome& testConfigHome()
{
    static TestConfigHome home;
    return home;
}

const bool configHomeReady = (testConfigHome(), true);
} // namespace

juce::File configHome() { return juce::File (testConfigHome().path); }
juce::File presetFolder() { return configHome().getChildFile ("Vornwell/Vornclamp/Presets"); }

juce::StringArray filesUnderConfigHome()
{
    juce::StringArray list;
    for (const auto& entry : juce::RangedDirectoryIterator (configHome(), true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        list.add (entry.getFile().getRelativePathFrom (configHome()));
    list.sort (false);
    return list;
}

void PresetFolderTest::SetUp()
{
    ASSERT_TRUE (configHomeReady);
    configHome().getChildFile ("Vornwell").deleteRecursively (false);
    ASSERT_FALSE (presetFolder().exists());
}

void PresetFolderTest::TearDown() { configHome().getChildFile ("Vornwell").deleteRecursively (false); }

void PresetFolderTest::writeFile (const juce::String& fileName, const juce::String& text)
{
    ASSERT_TRUE (presetFolder().createDirectory().wasOk());
    ASSERT_TRUE (presetFolder().getChildFile (fileName).replaceWithText (text));
}

juce::RangedAudioParameter& param (VornClampAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    if (parameter == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *parameter;
}

float plain (VornClampAudioProcessor& p, const juce::String& id)
{
    auto& parameter = param (p, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

void setPlain (VornClampAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto& parameter = param (p, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

std::map<juce::String, float> allValues (VornClampAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}

ParamRecorder::ParamRecorder (VornClampAudioProcessor& p) : processor (p)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

ParamRecorder::~ParamRecorder()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

int ParamRecorder::totalGestures() const
{
    int n = 0;
    for (const auto& [id, count] : gestureStarts)
        n += count;
    return n;
}

int ParamRecorder::totalValueChanges() const
{
    int n = 0;
    for (const auto& [id, count] : valueChanges)
        n += count;
    return n;
}

static juce::String idOf (VornClampAudioProcessor& p, int index)
{
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]))
        return ranged->getParameterID();
    return {};
}

void ParamRecorder::parameterValueChanged (int index, float) { ++valueChanges[idOf (processor, index)]; }

void ParamRecorder::parameterGestureChanged (int index, bool starting)
{
    ++(starting ? gestureStarts : gestureEnds)[idOf (processor, index)];
}

juce::String presetDocument (const juce::String& rootTag, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootTag + " plugin=\"Vornclamp\" version=\"1\">"
           + children + "</" + rootTag + ">\n";
}

int indexOfUser (const vorn::PresetManager& m, const juce::String& name)
{
    for (size_t i = 0; i < m.entries.size(); ++i)
        if (! m.entries[i].isFactory && m.entries[i].name == name)
            return (int) i;
    return -1;
}
} // namespace presettest
