#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace vorn
{

// Keeps parameters in step by polling them on a 33 ms message-thread timer.
// With the link test true, a change on either side of a pair is copied to
// the other; mirrors are kept equal whatever the link test says. Every write
// is a complete host-visible change gesture. Bulk changes (preset loads,
// state restores) run between suspend() and resume(), after which fresh
// baselines are taken: at once where the message thread is held, else at the
// next tick, which then copies nothing.
class ChannelGang : private juce::Timer
{
public:
    using ParamPair = std::pair<juce::RangedAudioParameter*, juce::RangedAudioParameter*>;

    ChannelGang (std::function<bool()> linkTest, std::vector<ParamPair> pairList);
    ~ChannelGang() override;

    void addMirror (juce::RangedAudioParameter* first, juce::RangedAudioParameter* second);

    // Writes v as one change gesture when it differs from p's value by more than 1e-6.
    static void set (juce::RangedAudioParameter* p, float v);

    void suspend();
    void resume();

private:
    void timerCallback() override;
    void takeFreshBaselines();

    std::function<bool()> isLinked;
    std::vector<ParamPair> pairs;
    std::vector<std::pair<float, float>> pairBaselines;
    std::vector<ParamPair> mirrors;
    std::vector<std::pair<float, float>> mirrorBaselines;
    bool wasLinked = false;
    std::atomic<bool> resync { true };
    std::atomic<int> suspendCount { 0 };

    friend struct ChannelGangTickAccess; // lets the tests step the clock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelGang)
};

} // namespace vorn
