// The built bundle in the framework's own VST3 host (VST3PluginFormat), as a
// workstation built on the framework hosts it: this thread is the host's
// message thread, an audio thread of the test's own calls processBlock at the
// pace of a real device, and the host learns the values the plug-in changes
// itself from the output parameter changes of those calls; it restores with
// the blocks held off. A saved state,
// restored over other values or after a program change, must come back
// exactly as saved in every parameter the host shows, while the channel gang
// copies linked values between the units.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int roundsPerCase = 50;
constexpr float tolerance = 1.0e-6f;

// Long enough for the gang to take its baselines after a restore and copy
// once more (two ticks of 33 ms), for the next process call to report what it
// copied and for the host's 60 Hz dispatcher to pass it on.
constexpr int settleMs = 100;

const juce::String programParameterId = juce::String ((juce::uint32) 0x70727374); // 'prst'

/** The bundle under test: $VORNCLAMP_VST3_BUNDLE if set, else the one the build made. */
juce::String bundlePath()
{
    if (const char* fromEnvironment = std::getenv ("VORNCLAMP_VST3_BUNDLE"))
        if (*fromEnvironment != 0)
            return fromEnvironment;

    return VORNCLAMP_VST3_BUNDLE;
}

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** The plug-in's own part of a host chunk, as text: the state its component
    wrote, which the host keeps in base64. */
std::string componentState (const juce::MemoryBlock& chunk)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
    {
        if (auto* component = xml->getChildByName ("IComponent"))
        {
            juce::MemoryBlock state;
            state.fromBase64Encoding (component->getAllSubText());
            if (state.getSize() <= 8)
                return {};

            // The XML text, up to the framework's private data behind it.
            const auto* text = static_cast<const char*> (state.getData()) + 8;
            return std::string (text, strnlen (text, state.getSize() - 8));
        }
    }

    return {};
}

/** processBlock at the pace of a device running 256-sample blocks at 48 kHz. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p)
        : plugin (p),
          buffer (std::max ({ p.getTotalNumInputChannels(), p.getTotalNumOutputChannels(), 1 }), blockSize)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running.store (false);
        thread.join();
    }

    /** No block runs while one of these lives: the one under way finishes
        first. */
    std::unique_lock<std::mutex> holdBlocks() { return std::unique_lock<std::mutex> (blockLock); }

private:
    void run()
    {
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();
        long long position = 0;

        while (running.load())
        {
            buffer.clear();

            for (int ch = 0; ch < std::min (2, plugin.getTotalNumInputChannels()); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0
                                                                      * (double) (position + i) / sampleRate));

            {
                const std::lock_guard<std::mutex> block (blockLock);
                plugin.processBlock (buffer, midi);
            }

            position += blockSize;
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::mutex blockLock;
    std::atomic<bool> running { true };
    std::thread thread;
};

// What comes between the save and the restore.
enum class Disturbance { everyValueAtRandom, programChange };

class JuceHostState : public ::testing::TestWithParam<Disturbance>
{
protected:
    void SetUp() override
    {
        formats.addFormat (new juce::VST3PluginFormat());

        juce::OwnedArray<juce::PluginDescription> types;
        formats.getFormat (0)->findAllTypesForFile (types, bundlePath());
        ASSERT_FALSE (types.isEmpty()) << "no plug-in in " << bundlePath();

        juce::String error;
        plugin = formats.createPluginInstance (*types[0], sampleRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;

        plugin->prepareToPlay (sampleRate, blockSize);
        audio = std::make_unique<AudioThread> (*plugin);

        for (auto* p : plugin->getParameters())
        {
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);

            if (hosted != nullptr && hosted->getParameterID() == programParameterId)
                programParameter = p;
            else if (p == plugin->getBypassParameter())
                bypassParameter = p;
            else
                own.push_back (p);
        }

        ASSERT_NE (programParameter, nullptr);
        ASSERT_NE (bypassParameter, nullptr);
        ASSERT_GT (plugin->getNumPrograms(), 1);

        for (auto* p : own)
        {
            const auto name = p->getName (64);

            if (name == "Stereo Link")
                stereoLink = p;
            else if (name == "Stereo Image Link")
                imageLink = p;
            else if (name.endsWith (" L"))
                for (auto* q : own)
                    if (q->getName (64) == name.dropLastCharacters (2) + " R")
                        unitPairs.emplace_back (p, q);
        }

        ASSERT_NE (stereoLink, nullptr);
        ASSERT_NE (imageLink, nullptr);
        ASSERT_FALSE (unitPairs.empty());

        runMessageLoop (settleMs);
    }

    void TearDown() override
    {
        audio.reset();

        if (plugin != nullptr)
            plugin->releaseResources();

        plugin.reset();
    }

    // Switches and keys hold their steps; the knobs hold their 0..10 scale to
    // a hundredth, a grid the host is not told of (they report no steps).
    static float onStep (juce::AudioProcessorParameter* p, float value)
    {
        const auto steps = p->isDiscrete() ? (float) (p->getNumSteps() - 1) : 1000.0f;
        return std::round (value * steps) / steps;
    }

    /** Values a saved state holds as they are, on the steps above, the two
        link switches alike and, when linked, the right unit as the left one. Set in an order that leaves the gang nothing to copy. */
    std::map<juce::AudioProcessorParameter*, float> coherentValues()
    {
        std::map<juce::AudioProcessorParameter*, float> values;

        for (auto* p : own)
            values[p] = onStep (p, uniform (rng));

        values[bypassParameter] = onStep (bypassParameter, uniform (rng));
        values[imageLink] = values[stereoLink];

        if (values[stereoLink] > 0.5f)
            for (auto& [left, right] : unitPairs)
                values[right] = values[left];

        return values;
    }

    void setCoherentValues (const std::map<juce::AudioProcessorParameter*, float>& values)
    {
        const bool linking = values.at (stereoLink) > 0.5f;
        auto set = [&] (bool links)
        {
            for (auto& [p, v] : values)
                if ((p == stereoLink || p == imageLink) == links)
                    p->setValueNotifyingHost (v);
        };

        // Unlinking first, linking last: the gang never sees two units that differ while linked.
        set (! linking);
        set (linking);
    }

    /** Every parameter the host lists, the program and bypass ones included, in its order. */
    std::vector<float> hostValues() const
    {
        std::vector<float> values;

        for (auto* p : plugin->getParameters())
            values.push_back (p->getValue());

        return values;
    }

    /** Sets values, waits until the host shows them all and the plug-in has
        had time to act on them, and saves. The reference is what the host
        shows right after saving. */
    void saveAfterSettingValues (juce::MemoryBlock& chunk, std::vector<float>& reference)
    {
        const auto values = coherentValues();
        setCoherentValues (values);

        for (int waited = 0; waited < 500; waited += 10)
        {
            bool shown = true;

            for (auto& [p, v] : values)
                shown = shown && std::abs (p->getValue() - v) <= tolerance;

            if (shown)
                break;

            runMessageLoop (10);
        }

        runMessageLoop (40);
        plugin->getStateInformation (chunk);
        reference = hostValues();
    }

    /** Every value set by the host, the links included so that the gang
        copies from unit to unit while the state comes back. */
    void setEveryValueAtRandom()
    {
        std::vector<juce::AudioProcessorParameter*> order (own);
        order.push_back (bypassParameter);
        std::shuffle (order.begin(), order.end(), rng);

        for (auto* p : order)
            p->setValueNotifyingHost (uniform (rng));

        runMessageLoop (std::uniform_int_distribution<int> (0, 40) (rng));
    }

    void disturb()
    {
        if (GetParam() == Disturbance::everyValueAtRandom)
        {
            setEveryValueAtRandom();
        }
        else
        {
            plugin->setCurrentProgram (std::uniform_int_distribution<int> (0, plugin->getNumPrograms() - 1) (rng));
            runMessageLoop (std::uniform_int_distribution<int> (0, 60) (rng));
        }
    }

    /** Names the parameters whose host value is not the saved one, with both values. */
    std::string differences (const std::vector<float>& reference) const
    {
        std::ostringstream out;
        const auto now = hostValues();
        const auto& parameters = plugin->getParameters();

        for (size_t i = 0; i < now.size(); ++i)
            if (std::abs (now[i] - reference[i]) > tolerance)
                out << " " << parameters[(int) i]->getName (64) << " " << now[i] << " (saved " << reference[i] << ")";

        return out.str();
    }

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<AudioThread> audio;

    std::vector<juce::AudioProcessorParameter*> own;
    std::vector<std::pair<juce::AudioProcessorParameter*, juce::AudioProcessorParameter*>> unitPairs;
    juce::AudioProcessorParameter* programParameter = nullptr;
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    juce::AudioProcessorParameter* stereoLink = nullptr;
    juce::AudioProcessorParameter* imageLink = nullptr;

    std::mt19937 rng { 0x5eed };
    std::uniform_real_distribution<float> uniform { 0.0f, 1.0f };
};

TEST_P (JuceHostState, RestoredStateComesBackAsSaved)
{
    std::vector<std::string> failures;
    std::vector<std::string> chunkMismatches;

    for (int round = 0; round < roundsPerCase; ++round)
    {
        juce::MemoryBlock saved;
        std::vector<float> reference;
        saveAfterSettingValues (saved, reference);

        disturb();

        {
            // The restore is made with the blocks held off, as a host that
            // holds its process lock across a restore makes it. This host
            // holds none, and a block that straddles its restore hands the
            // values the plug-in reported before it to the controller after
            // it: a race of the host's own, which no plug-in can tell from a
            // user's change.
            const auto noBlocks = audio->holdBlocks();
            plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        }
        runMessageLoop (settleMs);

        if (const auto diff = differences (reference); ! diff.empty())
            failures.push_back ("round " + std::to_string (round) + ":" + diff);

        juce::MemoryBlock again;
        plugin->getStateInformation (again);

        if (again != saved)
            chunkMismatches.push_back ("round " + std::to_string (round) + ": saved " + componentState (saved)
                                       + "\n    saved again " + componentState (again));
    }

    std::ostringstream report;
    for (auto& f : failures)
        report << "\n  " << f;

    EXPECT_TRUE (failures.empty()) << failures.size() << " of " << roundsPerCase << " rounds:" << report.str();

    std::ostringstream chunks;
    for (auto& c : chunkMismatches)
        chunks << "\n  " << c;

    EXPECT_TRUE (chunkMismatches.empty()) << chunkMismatches.size() << " of " << roundsPerCase
                                          << " rounds saved again a state other than the one restored:" << chunks.str();
}

INSTANTIATE_TEST_SUITE_P (Disturbances, JuceHostState,
                          ::testing::Values (Disturbance::everyValueAtRandom, Disturbance::programChange),
                          [] (const auto& info)
                          {
                              return std::string (info.param == Disturbance::everyValueAtRandom ? "EveryValueAtRandom"
                                                                                                 : "ProgramChange");
                          });

} // namespace

int main (int argc, char** argv)
{
    // The plug-in lists user presets from the configuration folder: an empty
    // one of the test's own, never the real user's.
    char folder[] = "/tmp/vornclamp-juce-host-XXXXXX";

    if (mkdtemp (folder) == nullptr || setenv ("XDG_CONFIG_HOME", folder, 1) != 0)
        return 1;

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        ::testing::InitGoogleTest (&argc, argv);
        status = RUN_ALL_TESTS();
    }

    juce::File (folder).deleteRecursively();
    return status;
}
