// Real-time safety of the audio path: no heap traffic and no mutex inside
// processBlock, and no denormal numbers left in the states after a loud
// passage fades into silence.
//
// The counting replacements of the global allocation functions and of
// pthread_mutex_lock live in this one file and count only on the thread that
// opened a CountingScope, so the rest of the test binary is unaffected.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cfloat>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;
thread_local int deallocations = 0;
thread_local int mutexLocks = 0;

struct CountingScope
{
    CountingScope() { counting = true; }
    ~CountingScope() { counting = false; }
};

void* countedAlloc (std::size_t size)
{
    if (counting)
        ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}

void countedFree (void* p)
{
    if (counting && p != nullptr)
        ++deallocations;
    std::free (p);
}

using MutexFn = int (*) (pthread_mutex_t*);

MutexFn realMutexFn (std::atomic<MutexFn>& slot, const char* name)
{
    auto fn = slot.load (std::memory_order_acquire);
    if (fn == nullptr)
    {
        fn = reinterpret_cast<MutexFn> (dlsym (RTLD_NEXT, name));
        slot.store (fn, std::memory_order_release);
    }
    return fn;
}

std::atomic<MutexFn> realLock { nullptr }, realTryLock { nullptr };
} // namespace

void* operator new (std::size_t size)
{
    if (auto* p = countedAlloc (size))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc (size); }
void operator delete (void* p) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { countedFree (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (counting)
        ++mutexLocks;
    return realMutexFn (realLock, "pthread_mutex_lock") (m);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    if (counting)
        ++mutexLocks;
    return realMutexFn (realTryLock, "pthread_mutex_trylock") (m);
}

using namespace enginetest;

namespace
{
TEST (Realtime, CountersSeeAllocationsAndLocks)
{
    // the counters themselves work
    {
        CountingScope scope;
        auto* v = new std::vector<float> (100);
        delete v;
        juce::CriticalSection cs;
        const juce::ScopedLock sl (cs);
    }
    EXPECT_GE (allocations, 2);
    EXPECT_GE (deallocations, 2);
    EXPECT_GE (mutexLocks, 1);
    allocations = deallocations = mutexLocks = 0;
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocks)
{
    // Blocks through processBlock only, and with the host's bypass switching
    // every five blocks, so that its fades and its delayed passes through
    // processBlockBypassed are covered too.
    struct Pattern
    {
        const char* name;
        bool (*hostBypassed) (int block);
    };
    const Pattern patterns[] {
        { "processing", [] (int) { return false; } },
        { "host bypass switching", [] (int block) { return (block / 5) % 2 == 1; } },
    };

    for (const auto& pattern : patterns)
    for (double rate : { 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (pattern.name);
        VornClampAudioProcessor p;
        p.prepareToPlay (rate, 512);
        juce::AudioBuffer<float> buffer (4, 2048);
        juce::MidiBuffer midi;
        juce::Random rng (5);
        const char* names[] { "input", "attack", "release", "output", "ratio", "detector", "audio", "bypass", "power", "british" };
        const float maxima[] { 10, 10, 10, 10, 7, 3, 5, 1, 1, 1 };

        allocations = deallocations = mutexLocks = 0;
        for (int b = 0; b < 200; ++b)
        {
            // the host changes parameters between blocks, and block sizes vary
            // (up to more than prepared)
            const int u = b % 2, k = rng.nextInt (10);
            setUnitParam (p, names[k], u, k < 4 ? rng.nextFloat() * 10.0f : (float) rng.nextInt ((int) maxima[k] + 1));
            if (b % 17 == 0)
                setParam (p, "imageLink", (float) rng.nextInt (2));
            if (b % 23 == 0)
                setParam (p, "scExternal", (float) rng.nextInt (2));
            const int n = b % 10 == 9 ? 2048 : 1 + rng.nextInt (512);
            for (int ch = 0; ch < 4; ++ch)
                musicLike (buffer.getWritePointer (ch), n, rate, ch, 0.8f, (unsigned) b);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 4, n);

            CountingScope scope;
            if (pattern.hostBypassed (b))
                p.processBlockBypassed (view, midi);
            else
                p.processBlock (view, midi);
        }
        EXPECT_EQ (allocations, 0) << rate;
        EXPECT_EQ (deallocations, 0) << rate;
        EXPECT_EQ (mutexLocks, 0) << rate;
    }
}

bool isNormalOrZero (float x) { return x == 0.0f || std::abs (x) >= FLT_MIN; }
bool isNormalOrZero (double x) { return x == 0.0 || std::abs (x) >= DBL_MIN; }

TEST (Realtime, SilenceAfterALoudPassageLeavesNoDenormals)
{
    VornClampAudioProcessor p;
    for (int u = 0; u < 2; ++u)
    {
        setUnitParam (p, "release", u, 0);
        setUnitParam (p, "detector", u, 3);
        setUnitParam (p, "audio", u, 5);
    }
    setUnitParam (p, "ratio", 1, 5); // opto on the right
    setParam (p, "imageLink", 0);
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 200; ++b)
    {
        for (int ch = 0; ch < 4; ++ch)
            musicLike (buffer.getWritePointer (ch), 512, 48000.0, ch, 0.9f, (unsigned) b);
        p.processBlock (buffer, midi);
    }

    const auto checkStates = [&p] (int block) {
        for (const auto& u : p.units)
        {
            for (const Biquad* f : { &u.audioHp1, &u.audioHp2, &u.detectorHp, &u.detector6k })
                ASSERT_TRUE (isNormalOrZero (f->s1) && isNormalOrZero (f->s2)) << block;
            for (float s : { u.grEnvelope, u.optoSlow, u.detectorPeak, u.dcState, u.residualState })
                ASSERT_TRUE (isNormalOrZero (s)) << block << " " << s;
            for (double s : { u.sumResidualSq, u.sumCleanSq, u.sumCross })
                ASSERT_TRUE (isNormalOrZero (s)) << block;
        }
    };

    // 16 s of silence: every state decays through the denormal range and is
    // flushed to zero on the way
    const int silentBlocks = 16 * 48000 / 512;
    for (int b = 0; b < silentBlocks; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (isNormalOrZero (buffer.getSample (ch, i))) << b;
        checkStates (b);
        if (HasFatalFailure())
            return;
    }

    for (const auto& u : p.units)
    {
        EXPECT_EQ (u.detectorPeak, 0.0f);
        EXPECT_EQ (u.residualState, 0.0f);
        EXPECT_EQ (u.detectorHp.s1, 0.0f);
        EXPECT_EQ (u.audioHp2.s1, 0.0f);
    }
    EXPECT_EQ (p.units[0].grEnvelope, 0.0f); // 50 ms release: long gone
}
} // namespace
