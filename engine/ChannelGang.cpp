#include "engine/ChannelGang.h"

#include <cmath>

namespace vorn
{
namespace
{
constexpr float changeThreshold = 1.0e-6f;

bool differs (float a, float b) { return std::abs (a - b) > changeThreshold; }

// One pair or mirror: copy whichever side changed since the baseline; when
// both changed to different values the first side wins.
void follow (juce::RangedAudioParameter* first, juce::RangedAudioParameter* second,
             std::pair<float, float> baseline)
{
    const float a = first->getValue();
    const float b = second->getValue();
    const bool firstChanged = differs (a, baseline.first);
    const bool secondChanged = differs (b, baseline.second);

    if (firstChanged && ! secondChanged)
        ChannelGang::set (second, a);
    else if (secondChanged && ! firstChanged)
        ChannelGang::set (first, b);
    else if (firstChanged && secondChanged && differs (a, b))
        ChannelGang::set (second, a);
}

void takeBaselines (const std::vector<ChannelGang::ParamPair>& list,
                    std::vector<std::pair<float, float>>& baselines)
{
    for (size_t i = 0; i < list.size(); ++i)
        baselines[i] = { list[i].first->getValue(), list[i].second->getValue() };
}
} // namespace

ChannelGang::ChannelGang (std::function<bool()> linkTest, std::vector<ParamPair> pairList)
    : isLinked (std::move (linkTest)),
      pairs (std::move (pairList)),
      pairBaselines (pairs.size(), { 0.0f, 0.0f })
{
    resync.store (true);
    startTimer (33);
}

ChannelGang::~ChannelGang()
{
    stopTimer();
}

void ChannelGang::addMirror (juce::RangedAudioParameter* first, juce::RangedAudioParameter* second)
{
    mirrors.emplace_back (first, second);
    mirrorBaselines.emplace_back (first->getValue(), second->getValue());
}

void ChannelGang::set (juce::RangedAudioParameter* p, float v)
{
    if (! differs (p->getValue(), v))
        return;

    p->beginChangeGesture();
    p->setValue (v);
    p->sendValueChangedMessageToListeners (v);
    p->endChangeGesture();
}

void ChannelGang::suspend()
{
    ++suspendCount;
    resync.store (true);
}

void ChannelGang::resume()
{
    resync.store (true);

    // Where the message thread is held (a load or a restore always holds it),
    // the last resume takes the baselines at once: a change that lands before
    // the next tick, a host's automation right after its restore, is then a
    // change to copy, not part of the baseline.
    if (--suspendCount == 0 && juce::MessageManager::existsAndIsLockedByCurrentThread())
        takeFreshBaselines();
}

void ChannelGang::takeFreshBaselines()
{
    takeBaselines (pairs, pairBaselines);
    takeBaselines (mirrors, mirrorBaselines);
    wasLinked = isLinked();
    resync.store (false);
}

void ChannelGang::timerCallback()
{
    if (suspendCount.load() > 0)
        return;

    if (resync.exchange (false))
    {
        takeFreshBaselines();
        return;
    }

    for (size_t i = 0; i < mirrors.size(); ++i)
    {
        follow (mirrors[i].first, mirrors[i].second, mirrorBaselines[i]);
        mirrorBaselines[i] = { mirrors[i].first->getValue(), mirrors[i].second->getValue() };
    }

    const bool linked = isLinked();

    if (linked && wasLinked)
    {
        for (size_t i = 0; i < pairs.size(); ++i)
            follow (pairs[i].first, pairs[i].second, pairBaselines[i]);
    }
    else if (linked)
    {
        for (auto& [first, second] : pairs)
            set (second, first->getValue());
    }

    wasLinked = linked;
    takeBaselines (pairs, pairBaselines);
    takeBaselines (mirrors, mirrorBaselines);
}

} // namespace vorn
