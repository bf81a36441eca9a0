#include "engine/PluginProcessor.h"

#include "engine/KnobLaws.h"
#include "engine/UnitSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// A host rate that is not a positive finite number gets no oversampling; the
// coefficients are then computed for this rate so that they stay finite.
constexpr double fallbackProcessRate = 48000.0;

bool isUsableRate (double rate) { return std::isfinite (rate) && rate > 0.0; }

void designFirstOrderHighPass (Biquad& f, double k)
{
    f.b0 = (float) (1.0 / (k + 1.0));
    f.b1 = -f.b0;
    f.b2 = 0.0f;
    f.a1 = (float) ((k - 1.0) / (k + 1.0));
    f.a2 = 0.0f;
    f.clearState();
}

void designHighPass (Biquad& f, double w, double qTimesTwo)
{
    const double sinW = std::sin (w), cosW = std::cos (w);
    const double alpha = sinW / qTimesTwo;
    const double a0 = 1.0 + alpha;
    f.b0 = (float) (0.5 * (1.0 + cosW) / a0);
    f.b1 = (float) (-(1.0 + cosW) / a0);
    f.b2 = f.b0;
    f.a1 = (float) (-2.0 * cosW / a0);
    f.a2 = (float) ((1.0 - alpha) / a0);
    f.clearState();
}

void designPeak (Biquad& f, double w, double qTimesTwo, double amplitude)
{
    const double sinW = std::sin (w), cosW = std::cos (w);
    const double alpha = sinW / qTimesTwo;
    const double a0 = 1.0 + alpha / amplitude;
    f.b0 = (float) ((1.0 + alpha * amplitude) / a0);
    f.b1 = (float) (-2.0 * cosW / a0);
    f.a1 = f.b1;
    f.b2 = (float) ((1.0 - alpha * amplitude) / a0);
    f.a2 = (float) ((1.0 - alpha / amplitude) / a0);
    f.clearState();
}

float rawValue (const UnitDsp& unit, int index)
{
    return unit.raw[index]->load (std::memory_order_relaxed);
}

bool isFinite (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u;
}

// Replaces every sample that is not a finite number by 0. Finite samples are
// left exactly as they are. Returns whether anything was replaced.
bool zeroNonFinite (float* samples, int numSamples)
{
    std::uint32_t bad = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof bits);
        bad |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
    }

    if (bad == 0)
        return false;

    for (int i = 0; i < numSamples; ++i)
        if (! isFinite (samples[i]))
            samples[i] = 0.0f;
    return true;
}

bool holdsNonFinite (const Biquad& f) { return ! (isFinite (f.s1) && isFinite (f.s2)); }

// Whether any recursive state of the unit has turned into a NaN or an
// infinity, which it would otherwise keep for good.
bool holdsNonFinite (const UnitDsp& u)
{
    return holdsNonFinite (u.audioHp1) || holdsNonFinite (u.audioHp2)
        || holdsNonFinite (u.detectorHp) || holdsNonFinite (u.detector6k)
        || ! (isFinite (u.grEnvelope) && isFinite (u.optoSlow) && isFinite (u.detectorPeak)
              && isFinite (u.dcState) && isFinite (u.residualState))
        || ! (std::isfinite (u.sumResidualSq) && std::isfinite (u.sumCleanSq) && std::isfinite (u.sumCross));
}

void falloffSidechainLevel (std::atomic<float>& levelDb)
{
    const float next = levelDb.load (std::memory_order_relaxed) - 3.0f;
    levelDb.store (next <= -120.0f ? -120.0f : next, std::memory_order_relaxed);
}
} // namespace

//==============================================================================
void VornClampAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int maxBlock = maximumExpectedSamplesPerBlock > 0 ? maximumExpectedSamplesPerBlock : 1;
    const bool usableRate = isUsableRate (sampleRate);

    int factor = 1;
    if (usableRate && sampleRate <= 50000.0)
        factor = 4;
    else if (usableRate && sampleRate <= 100000.0)
        factor = 2;

    chunkSize = maxBlock;
    oversamplingFactor = factor;

    if (factor > 1)
    {
        oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            2, factor == 4 ? 2 : 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampler->initProcessing ((size_t) chunkSize);
        setLatencySamples (juce::roundToInt (oversampler->getLatencyInSamples()));
    }
    else
    {
        oversampler.reset();
        setLatencySamples (0);
    }

    processRate = usableRate ? (double) factor * sampleRate : fallbackProcessRate;
    const double r = processRate;

    const double twoPi = (double) juce::MathConstants<float>::twoPi;
    coef1Hz = (float) std::exp (-twoPi * 1.0 / r);
    coef10Hz = (float) std::exp (-twoPi * 10.0 / r);

    for (size_t u = 0; u < units.size(); ++u)
    {
        auto& unit = units[u];

        designFirstOrderHighPass (unit.audioHp1, std::tan (143.4639701188315 / r));
        designHighPass (unit.audioHp2, 262.17972994974406 / r, 1.382);
        designFirstOrderHighPass (unit.detectorHp, std::tan (juce::MathConstants<double>::pi * 100.0 / r));
        designPeak (unit.detector6k, juce::MathConstants<double>::twoPi * 6000.0 / r,
                    2.4000000953674316, 1.7782794100389228);

        unit.clearSignalState();

        unit.inputGain.reset (r, 0.02);
        unit.outputGain.reset (r, 0.02);
        unit.mix.reset (r, 0.02);
        unit.inputGain.setCurrentAndTargetValue (dbToGain (inputKnobToDb (rawValue (unit, UnitDsp::rawInput))));
        unit.outputGain.setCurrentAndTargetValue (dbToGain (outputKnobToDb (rawValue (unit, UnitDsp::rawOutput))));
        const bool wet = rawValue (unit, UnitDsp::rawPower) > 0.5f && rawValue (unit, UnitDsp::rawBypass) < 0.5f;
        unit.mix.setCurrentAndTargetValue (wet ? 1.0f : 0.0f);

        meters[u].grDb.store (0.0f);
        meters[u].distortionPercent.store (0.0f);
        meters[u].outDb.store (-100.0f);
    }
}

//==============================================================================
void VornClampAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int bufferChannels = buffer.getNumChannels();

    // Side-chain level and activity, measured whether or not it keys the units.
    SidechainView measured;
    auto* sidechainBus = getBusCount (true) > 1 ? getBus (true, 1) : nullptr;

    if (sidechainBus != nullptr && sidechainBus->isEnabled() && n > 0)
    {
        const int idx = sidechainBus->getChannelIndexInProcessBlockBuffer (0);
        const int s = juce::jmin (2, sidechainBus->getNumberOfChannels(), bufferChannels - idx);

        if (s > 0)
        {
            float peak = 0.0f;
            for (int c = 0; c < s; ++c)
            {
                const float* x = buffer.getReadPointer (idx + c);
                const float mn = juce::FloatVectorOperations::findMinimum (x, n);
                const float mx = juce::FloatVectorOperations::findMaximum (x, n);
                peak = juce::jmax (peak, mx, -mn);
                measured.channels[c] = x;
            }
            measured.numChannels = s;
            measured.numSamples = n;

            const float d = peak > 0.0f ? 20.0f * std::log10 (peak) : -1000.0f;
            if (peak > 0.0f && d > -120.0f)
            {
                scLevelDb.store (juce::jmax (scLevelDb.load (std::memory_order_relaxed) - 3.0f, d),
                                 std::memory_order_relaxed);
                if (d > -70.0f)
                    samplesSinceScSignal = 0;
                else
                    samplesSinceScSignal += n;
            }
            else
            {
                falloffSidechainLevel (scLevelDb);
                samplesSinceScSignal += n;
            }

            const double rate = getSampleRate();
            const juce::int64 hold = (rate > 0.0 && std::isfinite (rate)) ? (juce::int64) (2.0 * rate) : 96000;
            scActive.store (samplesSinceScSignal < hold, std::memory_order_relaxed);
        }
        else
        {
            falloffSidechainLevel (scLevelDb);
            samplesSinceScSignal += n;
            scActive.store (false, std::memory_order_relaxed);
        }
    }
    else
    {
        falloffSidechainLevel (scLevelDb);
        scActive.store (false, std::memory_order_relaxed);
    }

    scExternalOn = scExternalRaw->load (std::memory_order_relaxed) > 0.5f;
    scView = scExternalOn ? measured : SidechainView {};

    // The processed channels: never more than the main output's, never a
    // side-chain channel, at most two.
    int m = bufferChannels;
    if (auto* mainOut = getBus (false, 0))
        m = juce::jmin (m, juce::jmax (1, mainOut->getNumberOfChannels()));
    if (sidechainBus != nullptr && sidechainBus->isEnabled())
        m = juce::jmin (m, sidechainBus->getChannelIndexInProcessBlockBuffer (0));
    m = juce::jmax (m, 0);
    const int p = juce::jmin (2, m);

    for (int c = p; c < m; ++c)
        buffer.clear (c, 0, n);

    if (m == 0 || n == 0)
        return;

    // Samples that are not finite numbers would stay in every recursive state
    // for good; they enter as silence.
    for (int c = 0; c < p; ++c)
        zeroNonFinite (buffer.getWritePointer (c), n);

    // Before the first preparation there is nothing to process with: the
    // input passes unchanged.
    if (chunkSize <= 0)
        return;

    juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), (size_t) p, (size_t) n);

    for (int pos = 0; pos < n; pos += chunkSize)
    {
        const int len = juce::jmin (n - pos, (int) chunkSize);
        chunkStart = pos;
        auto block = hostBlock.getSubBlock ((size_t) pos, (size_t) len);

        if (oversampler != nullptr)
        {
            auto up = oversampler->processSamplesUp (block);
            auto core = up.getSubsetChannelBlock (0, (size_t) p);
            processCore (core);
            oversampler->processSamplesDown (block);
        }
        else
        {
            processCore (block);
        }

        // A non-finite value that arose inside (a side-chain sample, or a
        // finite input beyond the range of single precision) would otherwise
        // stay in the states for good: start the signal state afresh.
        bool fault = false;
        for (int c = 0; c < p; ++c)
            fault = zeroNonFinite (block.getChannelPointer ((size_t) c), len) || fault;
        for (int u = 0; u < p; ++u)
            fault = holdsNonFinite (units[(size_t) u]) || fault;

        if (fault)
        {
            for (auto& unit : units)
                unit.clearSignalState();
            if (oversampler != nullptr)
                oversampler->reset();
        }
    }
}

//==============================================================================
void VornClampAudioProcessor::processCore (juce::dsp::AudioBlock<float>& block)
{
    const int numUnits = (int) juce::jmin ((size_t) 2, block.getNumChannels());
    const int n = (int) block.getNumSamples();
    const double rate = processRate;

    const float optoFallCoef = timeToCoef (0.06f, rate);
    const float optoSlowRiseCoef = timeToCoef (0.5, rate);
    const float peakReleaseCoef = timeToCoef (0.002f, rate);

    const bool twoUnits = numUnits == 2;
    const bool imageLinkActive = twoUnits && imageLinkRaw->load (std::memory_order_relaxed) > 0.5f;
    const bool grLinkActive = imageLinkActive || (twoUnits && linkRaw->load (std::memory_order_relaxed) > 0.5f);

    UnitSettings settings[2];
    float* samples[2] { nullptr, nullptr };

    for (int u = 0; u < numUnits; ++u)
    {
        auto& unit = units[(size_t) u];
        float raw[numUnitParams];
        for (int k = 0; k < numUnitParams; ++k)
            raw[k] = rawValue (unit, k);

        auto& s = settings[u];
        s = UnitSettings::fromRawValues (raw, rate);
        unit.inputGain.setTargetValue (dbToGain (inputKnobToDb (raw[UnitDsp::rawInput])));
        unit.outputGain.setTargetValue (dbToGain (outputKnobToDb (raw[UnitDsp::rawOutput])));
        unit.mix.setTargetValue (s.power && ! (raw[UnitDsp::rawBypass] > 0.5f) ? 1.0f : 0.0f);
        samples[u] = block.getChannelPointer ((size_t) u);
    }

    const int window = (int) (0.05 * processRate);
    const float oneMinusCoef1Hz = 1.0f - coef1Hz;
    const float oneMinusCoef10Hz = 1.0f - coef10Hz;
    float grMax[2] { 0.0f, 0.0f };
    float outPeak[2] { 0.0f, 0.0f };

    for (int i = 0; i < n; ++i)
    {
        float dry[2], y[2], r[2], d[2], gOut[2], m[2], applied[2];

        for (int u = 0; u < numUnits; ++u)
        {
            auto& unit = units[(size_t) u];
            const auto& s = settings[u];
            const float gIn = unit.inputGain.getNextValue();
            gOut[u] = unit.outputGain.getNextValue();
            m[u] = unit.mix.getNextValue();

            dry[u] = samples[u][i];
            float x = dry[u] * gIn;
            if (s.audioHp)
                x = unit.audioHp2.process (unit.audioHp1.process (x));

            const float square = 0.0035f * x * x;
            float yu = x + square;
            float ru = square;
            const float magnitude = std::abs (yu);
            if (magnitude > 8.0f)
            {
                const float limited = (yu > 0.0f ? 1.0f : -1.0f)
                                    * (std::tanh ((magnitude - 8.0f) * 1.5f * 0.125f) * 8.0f / 1.5f + 8.0f);
                ru += limited - yu;
                yu = limited;
            }
            y[u] = yu;
            r[u] = ru;

            float du;
            if (scView.numChannels > 0)
            {
                const int c = juce::jmin (u, scView.numChannels - 1);
                const int k = juce::jmin (i / oversamplingFactor + chunkStart, scView.numSamples - 1);
                du = gIn * scView.channels[c][k];
            }
            else if (scExternalOn)
            {
                du = 0.0f;
            }
            else
            {
                du = yu;
            }

            if (s.detectorHp)
                du = unit.detectorHp.process (du);
            if (s.detector6k)
                du = unit.detector6k.process (du);
            d[u] = du;
        }

        for (int u = 0; u < numUnits; ++u)
        {
            auto& unit = units[(size_t) u];
            const auto& s = settings[u];

            const float v = imageLinkActive ? (std::abs (d[0]) + std::abs (d[1])) * 0.5f : std::abs (d[u]);
            unit.detectorPeak = std::max (peakReleaseCoef * unit.detectorPeak, v);

            const float p = unit.detectorPeak + 1e-9f;
            const float level = p > 0.0f ? std::max (20.0f * std::log10 (p), -140.0f) : -140.0f;
            const float gr = gainReductionDb (s, level);

            float& env = unit.grEnvelope;
            if (s.opto)
            {
                const float cs = gr > unit.optoSlow ? optoSlowRiseCoef : s.releaseCoef;
                unit.optoSlow = (1.0f - cs) * gr + cs * unit.optoSlow;
                const float target = std::max (0.5f * unit.optoSlow, gr);
                const float c = target > env ? s.attackCoef : optoFallCoef;
                env = (1.0f - c) * target + c * env;
            }
            else
            {
                float c;
                if (gr > env)
                    c = s.attackCoef;
                else if (s.nuke)
                    c = timeToCoef (s.releaseSeconds * (0.75f * std::exp (-env / 12.0f) + 0.25f), rate);
                else
                    c = s.releaseCoef;
                env = (1.0f - c) * gr + c * env;
            }

            applied[u] = s.power ? env : 0.0f;
        }

        if (grLinkActive)
            applied[0] = applied[1] = std::max (applied[0], applied[1]);

        for (int u = 0; u < numUnits; ++u)
        {
            auto& unit = units[(size_t) u];
            const auto& s = settings[u];
            const float a = applied[u];

            const float gain = std::pow (10.0f, -a / 20.0f);
            float wet = gain * y[u];
            float residual = gain * r[u];
            const float clean = gain * (y[u] - r[u]);

            if (s.distortionMode == 2)
            {
                const float extra = 0.06f * wet * wet;
                wet += extra;
                residual += extra;
            }
            else if (s.distortionMode == 3)
            {
                const float t = std::tanh (1.6f * wet) / 1.6f;
                residual += t - wet;
                wet = t;
            }

            // Distortion meter: the residual high-passed at 10 Hz against the clean signal.
            const float h = residual - unit.residualState;
            unit.residualState = oneMinusCoef10Hz * residual + coef10Hz * unit.residualState;
            ++unit.windowCount;
            unit.sumResidualSq += (double) h * (double) h;
            unit.sumCleanSq += (double) clean * (double) clean;
            unit.sumCross += (double) clean * (double) h;

            if (unit.windowCount >= window)
            {
                unit.distortionPercent = windowDistortionPercent (unit.sumResidualSq, unit.sumCleanSq, unit.sumCross);
                unit.sumResidualSq = unit.sumCleanSq = unit.sumCross = 0.0;
                unit.windowCount = 0;
            }

            const float processed = (wet - unit.dcState) * gOut[u];
            unit.dcState = oneMinusCoef1Hz * wet + coef1Hz * unit.dcState;

            grMax[u] = std::max (grMax[u], a);

            const float out = dry[u] + m[u] * (processed - dry[u]);
            samples[u][i] = out;
            outPeak[u] = std::max (outPeak[u], std::abs (out));
        }
    }

    for (int u = 0; u < 2; ++u)
    {
        const bool active = u < numUnits && settings[u].power;
        const float peakDb = outPeak[u] > 0.0f ? 20.0f * std::log10 (outPeak[u]) : -100.0f;
        meters[(size_t) u].grDb.store (active ? grMax[u] : 0.0f, std::memory_order_relaxed);
        meters[(size_t) u].distortionPercent.store (active ? units[(size_t) u].distortionPercent : 0.0f,
                                                    std::memory_order_relaxed);
        meters[(size_t) u].outDb.store (peakDb > -100.0f ? peakDb : -100.0f, std::memory_order_relaxed);
    }
}
