// A saved project comes back as it was: whatever the process's locale, from
// any legal host stream, and no chunk, however it was built, crashes or
// stalls the restore. A chunk is either restored exactly or changes nothing.

#include "HostFixture.h"
#include "HostileChunks.h"
#include "StateChunk.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vornhost
{
namespace
{
/** A stream that hands over at most a given number of bytes per read (legal
    for IBStream), with or without telling its size. */
using PieceStreamBase = Steinberg::U::Implements<Steinberg::U::Directly<Steinberg::IBStream, Steinberg::ISizeableStream>>;

class PieceStream : public PieceStreamBase
{
public:
    PieceStream (Bytes content, int32 maxPerRead, bool tellsSize)
        : data (std::move (content)), piece (maxPerRead), sized (tellsSize) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32) std::min<int64_t> ({ (int64_t) std::max (numBytes, 0), (int64_t) piece,
                                                    (int64_t) data.size() - position });
        if (n > 0)
            std::memcpy (buffer, data.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API write (void*, int32, int32*) override { return Steinberg::kResultFalse; }

    tresult PLUGIN_API seek (Steinberg::int64 pos, int32 mode, Steinberg::int64* result) override
    {
        const int64_t base = mode == Steinberg::IBStream::kIBSeekSet ? 0 : mode == Steinberg::IBStream::kIBSeekCur ? position : (int64_t) data.size();
        if (base + pos < 0 || base + pos > (int64_t) data.size())
            return Steinberg::kResultFalse;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultTrue;
    }

    tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return Steinberg::kResultTrue;
    }

    tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = (Steinberg::int64) data.size();
        return sized ? Steinberg::kResultTrue : Steinberg::kNotImplemented;
    }

    tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kResultFalse; }

    // A stream that cannot tell its size does not offer the interface at all.
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (! sized && Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::ISizeableStream::iid))
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        return PieceStreamBase::queryInterface (iid, obj);
    }

private:
    Bytes data;
    int64_t position = 0;
    int32 piece;
    bool sized;
};

/** The process in a locale whose decimal separator is a comma, for the
    scope's life; the C locale again afterwards. When the system has no such
    locale, one is compiled with localedef into a temporary folder. */
class DecimalCommaLocale
{
public:
    DecimalCommaLocale()
    {
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8" })
            if (use (name))
                return;

        char pattern[] = "/tmp/vornclamp-locale-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
        {
            why = "cannot make a temporary folder";
            return;
        }
        folder = pattern;

        const std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        const int status = std::system (command.c_str());
        // localedef exits 1 for warnings while still writing the locale.
        if (status == -1 || ! WIFEXITED (status) || WEXITSTATUS (status) > 1)
        {
            why = "this system has no de_DE or fr_FR locale and localedef could not make one";
            return;
        }

        setenv ("LOCPATH", folder.c_str(), 1);
        if (! use ("de_DE.UTF-8"))
            why = "the locale localedef made could not be used";
    }

    ~DecimalCommaLocale()
    {
        std::setlocale (LC_ALL, "C");
        unsetenv ("LOCPATH");
        if (! folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all (folder, ignored);
        }
    }

    bool isActive() const { return why.empty(); }
    const std::string& reason() const { return why; }

private:
    bool use (const char* name)
    {
        if (std::setlocale (LC_ALL, name) == nullptr)
            return false;
        if (std::strcmp (std::localeconv()->decimal_point, ",") == 0)
        {
            why.clear();
            return true;
        }
        std::setlocale (LC_ALL, "C");
        return false;
    }

    std::string folder, why = "no decimal-comma locale";
};
} // namespace

/** An instance with settings away from the defaults, fractional ones among
    them, a switch off and the window scale set, as a user's project holds it. */
class StateRestore : public PluginInstanceTest
{
protected:
    void SetUp() override
    {
        PluginInstanceTest::SetUp();
        ASSERT_TRUE (host->setControllerValue (programId, 4.0 / 30.0));
        ASSERT_TRUE (host->setControllerValue (hostIdOf ("input_1"), 0.73));
        ASSERT_TRUE (host->setControllerValue (hostIdOf ("attack_2"), 0.31));
        ASSERT_TRUE (host->setControllerValue (hostIdOf ("ratio_1"), 2.0 / 7.0));
        ASSERT_TRUE (host->setControllerValue (hostIdOf ("power_2"), 0.0));
        ASSERT_TRUE (host->setControllerValue (bypassId, 1.0));

        ASSERT_TRUE (host->setComponentState (withRootAttributes (host->componentState(), "uiScale=\"0.625\" ")));
        edited = host->componentState();
        ASSERT_EQ (stateProblems (edited), "");
        ASSERT_NE (chunkText (edited).find ("uiScale=\"0.625\""), std::string::npos);
    }

    /** A fresh instance given chunk through the given stream; its saved state. */
    Bytes restoredInFreshInstance (Steinberg::IBStream* stream)
    {
        Vst3PluginHost fresh (module);
        std::string error;
        EXPECT_TRUE (fresh.create (error)) << error;
        EXPECT_EQ (fresh.getComponent()->setState (stream), Steinberg::kResultTrue);
        return fresh.componentState();
    }

    Bytes restoredInFreshInstance (const Bytes& chunk)
    {
        Vst3PluginHost fresh (module);
        std::string error;
        EXPECT_TRUE (fresh.create (error)) << error;
        EXPECT_TRUE (fresh.setComponentState (chunk));
        return fresh.componentState();
    }

    Bytes edited;
};

TEST_F (StateRestore, ADecimalCommaLocaleSavesAndRestoresTheSameBytes)
{
    // Every factory preset and the edited state, saved under the C locale.
    std::vector<Bytes> saved;
    Vst3PluginHost other (module);
    std::string error;
    ASSERT_TRUE (other.create (error)) << error;
    for (int program = 0; program < 31; ++program)
    {
        ASSERT_TRUE (other.setControllerValue (programId, program / 30.0));
        saved.push_back (other.componentState());
    }
    saved.push_back (edited);

    const DecimalCommaLocale locale;
    if (! locale.isActive())
        GTEST_SKIP() << "cannot test in a decimal-comma locale: " << locale.reason();

    for (size_t i = 0; i < saved.size(); ++i)
    {
        SCOPED_TRACE (i < 31 ? "factory preset " + std::to_string (i) : std::string ("the edited state"));
        const auto restored = restoredInFreshInstance (saved[i]);
        EXPECT_EQ (restored, saved[i]);
        // Saved again in the locale, restored again: still the same bytes.
        EXPECT_EQ (restoredInFreshInstance (restored), saved[i]);
    }
}

TEST_F (StateRestore, AStreamThatHandsOverPiecesGivesTheWholeState)
{
    for (const bool tellsSize : { true, false })
        for (const int32 piece : { 1, 7, 512 })
        {
            SCOPED_TRACE ((tellsSize ? "sized, " : "unsized, ") + std::to_string (piece) + " bytes per read");
            auto stream = owned (new PieceStream (edited, piece, tellsSize));
            EXPECT_EQ (restoredInFreshInstance (stream), edited);
        }
}

TEST_F (StateRestore, HostileTrailersCountAsNoPrivateData)
{
    // The plug-in's part of another legal state, and a trailer no framework
    // writes: the plug-in's part restores, the bypass stays as it was.
    Vst3PluginHost other (module);
    std::string error;
    ASSERT_TRUE (other.create (error)) << error;
    ASSERT_TRUE (other.setControllerValue (programId, 12.0 / 30.0));
    const auto otherPart = pluginPart (other.componentState());

    struct Case { const char* what; Bytes data; };
    const Case cases[] = {
        { "60,000 nested children", deeplyNestedTree (60000) },
        { "100,000 nested arrays", deeplyNestedArrays (100000) },
        { "2^31-1 properties", hugePropertyCount() },
        { "a 2^31-1-element array", hugeArray() },
        { "a bypass tree with one more property",
          bytes (privateType + compressedInt (2) + "Bypass" + '\0' + compressedInt (1) + '\x03' + "x" + '\0'
                 + compressedInt (1) + '\x02' + compressedInt (0)) },
        { "random bytes", bytes (repeated ("\x95\x13\xf1", 400)) },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (host->setComponentState (edited));
        host->setComponentState (withPrivateData (otherPart, c.data));
        const auto after = host->componentState();
        EXPECT_EQ (chunkText (after), chunkText (other.componentState())) << c.what;
        EXPECT_EQ (trailer (after), trailer (edited)) << c.what;
    }

    // The framework's own trailer still sets the bypass, both ways.
    ASSERT_TRUE (host->setComponentState (other.componentState()));
    EXPECT_EQ (trailer (host->componentState()), trailer (other.componentState()));
    ASSERT_NE (trailer (other.componentState()), trailer (edited));
    ASSERT_TRUE (host->setComponentState (edited));
    EXPECT_EQ (trailer (host->componentState()), trailer (edited));
}

TEST_F (StateRestore, ChunksBeyondTheBoundsChangeNothing)
{
    struct Case { const char* what; Bytes chunk; };
    const Case cases[] = {
        { "50,000 root attributes", withRootAttributes (edited, numberedAttributes (50000)) },
        { "100 root attributes", withRootAttributes (edited, numberedAttributes (100)) },
        { "4 MB of references in a name", withPresetName (edited, repeated ("&amp;", 800000)) },
        { "100 KB of references in a name", withPresetName (edited, repeated ("&amp;", 20000)) },
        { "a 20 KB attribute", withRootAttributes (edited, "x=\"" + std::string (20000, 'x') + "\" ") },
        { "a 2 MB name", withPresetName (edited, std::string (2 * 1024 * 1024, 'n')) },
        { "a 2000-character name", withPresetName (edited, std::string (2000, 'n')) },
    };

    const auto before = host->componentState();
    for (const auto& c : cases)
    {
        host->setComponentState (c.chunk);
        EXPECT_EQ (host->componentState(), before) << c.what;
        ASSERT_TRUE (host->setComponentState (edited));
    }

    // Within the bounds: a long name of references restores exactly.
    const auto longName = withPresetName (edited, repeated ("&amp;", 200) + std::string (800, 'n'));
    host->setComponentState (longName);
    EXPECT_EQ (host->componentState(), longName);
}

} // namespace vornhost
