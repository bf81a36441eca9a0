// A saved project comes back as it was: whatever the process's locale, from
// any legal host stream, and no chunk, however it was built, crashes or
// stalls the restore. A chunk is either restored exactly or changes nothing.

#include "HostFixture.h"
#include "HostileChunks.h"
#include "StateChunk.h"
#include "../ProcessLocale.h"

#include "public.sdk/source/common/memorystream.h"

#include <clocale>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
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
        // The gang copies the linked units' changes at its next ticks.
        std::this_thread::sleep_for (std::chrono::milliseconds (150));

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

TEST_F (StateRestore, EveryLocaleSavesAndRestoresTheSameBytes)
{
    // Every factory preset and the edited state, saved under the C locale.
    std::vector<Bytes> saved;
    {
        Vst3PluginHost other (module);
        std::string error;
        ASSERT_TRUE (other.create (error)) << error;
        for (int program = 0; program < 31; ++program)
        {
            ASSERT_TRUE (other.setControllerValue (programId, program / 30.0));
            saved.push_back (other.componentState());
        }
    }
    saved.push_back (edited);

    const auto input1 = hostIdOf ("input_1");
    const auto typedText = host->valueString (input1, 0.65);
    ASSERT_EQ (typedText.rfind ("6.5", 0), 0u) << typedText;

    for (const auto scope : { vorntest::LocaleScope::classic, vorntest::LocaleScope::cLocale, vorntest::LocaleScope::cAndCpp })
    {
        SCOPED_TRACE (vorntest::describe (scope));
        const vorntest::ProcessLocale locale (scope);
        if (! locale.isActive())
            GTEST_SKIP() << "cannot test in a decimal-comma locale: " << locale.reason();

        // Saved in the locale: the same bytes as under the C locale.
        Vst3PluginHost other (module);
        std::string error;
        ASSERT_TRUE (other.create (error)) << error;
        for (int program = 0; program < 31; ++program)
        {
            ASSERT_TRUE (other.setControllerValue (programId, program / 30.0));
            EXPECT_EQ (other.componentState(), saved[(size_t) program]) << "factory preset " << program;
        }

        for (size_t i = 0; i < saved.size(); ++i)
        {
            SCOPED_TRACE (i < 31 ? "factory preset " + std::to_string (i) : std::string ("the edited state"));
            const auto restored = restoredInFreshInstance (saved[i]);
            EXPECT_EQ (restored, saved[i]);
            // Saved again in the locale, restored again: still the same bytes.
            EXPECT_EQ (restoredInFreshInstance (restored), saved[i]);
        }

        // A knob's text, and the same text typed back.
        EXPECT_EQ (other.valueString (input1, 0.65), typedText);
        Vst::ParamValue typed = -1.0;
        ASSERT_TRUE (other.valueFromString (input1, typedText, typed));
        EXPECT_NEAR (typed, 0.65, 1.0e-6);
    }
}

TEST_F (StateRestore, StatesWrittenWithADecimalCommaReadAsTheNumbersTheyMeant)
{
    auto text = chunkText (edited);
    const auto commaFor = [&text] (const std::string& id)
    {
        const auto key = "id=\"" + id + "\" value=\"";
        const auto from = text.find (key) + key.size();
        const auto point = text.find ('.', from);
        ASSERT_LT (point, text.find ('"', from)) << id;
        text[point] = ',';
    };
    for (const char* id : { "input_1", "attack_2", "ratio_1", "power_2" })
        commaFor (id);
    const auto scaleAt = text.find ("uiScale=\"0.625\"");
    ASSERT_NE (scaleAt, std::string::npos);
    text[scaleAt + std::strlen ("uiScale=\"0")] = ',';

    EXPECT_EQ (restoredInFreshInstance (withChunkText (edited, text)), edited);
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
    // writes: the plug-in's part restores, the bypass stays as it was. A
    // trailer larger than any state could be makes the whole state one that
    // could never be restored: it is refused, and nothing changes.
    Vst3PluginHost other (module);
    std::string error;
    ASSERT_TRUE (other.create (error)) << error;
    ASSERT_TRUE (other.setControllerValue (programId, 12.0 / 30.0));
    const auto otherPart = pluginPart (other.componentState());

    struct Case { const char* what; Bytes data; bool restores; };
    const Case cases[] = {
        { "60,000 nested children", deeplyNestedTree (60000), false },
        { "100,000 nested arrays", deeplyNestedArrays (100000), false },
        { "10,000 nested children", deeplyNestedTree (10000), true },
        { "2^31-1 properties", hugePropertyCount(), true },
        { "a 2^31-1-element array", hugeArray(), true },
        { "a bypass tree with one more property",
          bytes (privateType + compressedInt (2) + "Bypass" + '\0' + compressedInt (1) + '\x03' + "x" + '\0'
                 + compressedInt (1) + '\x02' + compressedInt (0)), true },
        { "random bytes", bytes (repeated ("\x95\x13\xf1", 400)), true },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (host->setComponentState (edited));
        EXPECT_EQ (host->setComponentState (withPrivateData (otherPart, c.data)), c.restores) << c.what;
        const auto after = host->componentState();
        EXPECT_EQ (chunkText (after), chunkText (c.restores ? other.componentState() : edited)) << c.what;
        EXPECT_EQ (trailer (after), trailer (edited)) << c.what;
    }

    // The framework's own trailer still sets the bypass, both ways.
    ASSERT_TRUE (host->setComponentState (other.componentState()));
    EXPECT_EQ (trailer (host->componentState()), trailer (other.componentState()));
    ASSERT_NE (trailer (other.componentState()), trailer (edited));
    ASSERT_TRUE (host->setComponentState (edited));
    EXPECT_EQ (trailer (host->componentState()), trailer (edited));
}

/** A chunk that restores, and the same chunk taken past exactly one bound. */
struct BoundCase
{
    std::string what;
    Bytes within, beyond;
};

/** The edited state's text with the given text put before the root's end. */
Bytes withBeforeRootEnd (const Bytes& state, const std::string& inserted)
{
    auto text = chunkText (state);
    return withChunkText (state, text.insert (text.rfind ("</VornClamp>"), inserted));
}

/** The state with one entry's value written as the given text. */
Bytes withValueText (const Bytes& state, const std::string& id, const std::string& value)
{
    auto text = chunkText (state);
    const auto key = "id=\"" + id + "\" value=\"";
    const auto from = text.find (key) + key.size();
    return withChunkText (state, text.replace (from, text.find ('"', from) - from, value));
}

/** The state with one root attribute's value written as the given text. */
Bytes withRootValue (const Bytes& state, const std::string& name, const std::string& value)
{
    auto text = chunkText (state);
    const auto key = " " + name + "=\"";
    const auto from = text.find (key) + key.size();
    return withChunkText (state, text.replace (from, text.find ('"', from) - from, value));
}

size_t countOf (const std::string& text, char c) { return (size_t) std::count (text.begin(), text.end(), c); }

TEST_F (StateRestore, ChunksBeyondTheBoundsChangeNothingAndAreReportedAsRefused)
{
    // Every row starts from the edited state, each of whose attributes the
    // restore reads; the instance starts each row from its defaults, so a
    // chunk that got through would show.
    Vst3PluginHost fresh (module);
    std::string error;
    ASSERT_TRUE (fresh.create (error)) << error;
    const auto defaults = fresh.componentState();
    ASSERT_NE (pluginPart (defaults), pluginPart (edited));

    const auto text = chunkText (edited);
    const auto padTo = [&] (size_t size) { return withBeforeRootEnd (edited, std::string (size - text.size(), ' ')); };
    const std::string ue = "&#252;";
    const auto longNumber = [] (size_t length) { return "7.3" + std::string (length - 3, '0'); };
    const auto markupTo = [&] (size_t count) { return withBeforeRootEnd (edited, repeated ("<x/>", count - countOf (text, '<'))); };
    const auto rootAt = text.find ("<VornClamp");
    const auto ownAttributes = (int) countOf (text.substr (rootAt, text.find ('>', rootAt) - rootAt), '=');
    ASSERT_EQ (ownAttributes, 3);
    const auto flagOfLength = [] (size_t length) { return "0" + std::string (length - 1, ' '); };

    const BoundCase cases[] = {
        { "size", padTo (256 * 1024), padTo (256 * 1024 + 1) },
        { "markup", markupTo (512), markupTo (513) },
        { "attributes", withRootAttributes (edited, numberedAttributes (64 - ownAttributes)),
                        withRootAttributes (edited, numberedAttributes (65 - ownAttributes)) },
        { "attribute length", withRootValue (edited, "presetIsUser", flagOfLength (16 * 1024)),
                              withRootValue (edited, "presetIsUser", flagOfLength (16 * 1024 + 1)) },
        { "references", withPresetName (edited, repeated (ue, 1024)),
                        withRootValue (withPresetName (edited, repeated (ue, 1024)), "uiScale", "0&#46;625") },
        { "name", withPresetName (edited, std::string (1024, 'n')), withPresetName (edited, std::string (1025, 'n')) },
        { "number length", withValueText (edited, "input_1", longNumber (64)), withValueText (edited, "input_1", longNumber (65)) },
        { "exponent", withValueText (edited, "output_2", "1e308"), withValueText (edited, "output_2", "1e309") },
        { "negative exponent", withValueText (edited, "output_2", "1e-300"), withValueText (edited, "output_2", "1e-400") },
        { "unquoted attribute", withRootAttributes (edited, "a=\"1\" "), withRootAttributes (edited, "a=1 ") },
        { "mismatched end tag", edited, withChunkText (edited, text.substr (0, text.rfind ("</VornClamp>")) + "</VornClam>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (host->setComponentState (defaults));
        EXPECT_TRUE (host->setComponentState (c.within)) << "within the bound";
        EXPECT_NE (pluginPart (host->componentState()), pluginPart (defaults)) << "within the bound";

        ASSERT_TRUE (host->setComponentState (defaults));
        EXPECT_FALSE (host->setComponentState (c.beyond)) << "beyond the bound";
        EXPECT_EQ (host->componentState(), defaults) << "beyond the bound";
    }

    // Far beyond the bounds, as damaged or hostile projects hold them.
    const std::pair<const char*, Bytes> farBeyond[] = {
        { "50,000 root attributes", withRootAttributes (edited, numberedAttributes (50000)) },
        { "4 MB of references in a name", withPresetName (edited, repeated ("&amp;", 800000)) },
        { "a 2 MB name", withPresetName (edited, std::string (2 * 1024 * 1024, 'n')) },
        { "text that is no XML", withChunkText (edited, repeated ("no xml ", 100)) },
    };
    for (const auto& [what, chunk] : farBeyond)
    {
        ASSERT_TRUE (host->setComponentState (defaults));
        EXPECT_FALSE (host->setComponentState (chunk)) << what;
        EXPECT_EQ (host->componentState(), defaults) << what;
    }
}

/** A stream of a state that fails, lies about its size or never ends. */
class FaultyStream : public PieceStreamBase
{
public:
    enum class Fault { errorAfter, sizeTooSmall, endless };

    FaultyStream (Bytes content, Fault f, int64_t n) : data (std::move (content)), fault (f), bytes (n) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        int64_t n = std::max (numBytes, 0);
        if (fault == Fault::errorAfter)
            n = std::min (n, bytes - position);
        if (fault != Fault::endless)
            n = std::min (n, (int64_t) data.size() - position);

        for (int64_t i = 0; i < n; ++i)
            static_cast<char*> (buffer)[i] = position + i < (int64_t) data.size() ? data[(size_t) (position + i)] : ' ';
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;
        totalRead += n;

        return fault == Fault::errorAfter && n == 0 ? Steinberg::kResultFalse : Steinberg::kResultOk;
    }

    tresult PLUGIN_API write (void*, int32, int32*) override { return Steinberg::kResultFalse; }

    tresult PLUGIN_API seek (Steinberg::int64 pos, int32 mode, Steinberg::int64* result) override
    {
        if (mode != Steinberg::IBStream::kIBSeekSet || pos < 0)
            return Steinberg::kResultFalse;
        position = pos;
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
        size = (Steinberg::int64) data.size() - bytes;
        return Steinberg::kResultTrue;
    }

    tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kResultFalse; }

    // Only the stream that lies about its size tells one.
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (fault != Fault::sizeTooSmall && Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::ISizeableStream::iid))
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        return PieceStreamBase::queryInterface (iid, obj);
    }

    int64_t totalRead = 0;

private:
    Bytes data;
    Fault fault;
    int64_t bytes;
    int64_t position = 0;
};

TEST_F (StateRestore, StreamsThatFailOrNeverEndChangeNothingAndAreReportedAsRefused)
{
    Vst3PluginHost fresh (module);
    std::string error;
    ASSERT_TRUE (fresh.create (error)) << error;
    const auto defaults = fresh.componentState();

    struct Case { const char* what; FaultyStream::Fault fault; int64_t bytes; };
    const Case cases[] = {
        { "an error after 8 bytes", FaultyStream::Fault::errorAfter, 8 },
        { "an error after 500 bytes", FaultyStream::Fault::errorAfter, 500 },
        { "a size 100 bytes short", FaultyStream::Fault::sizeTooSmall, 100 },
        { "no end and no size", FaultyStream::Fault::endless, 0 },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (host->setComponentState (defaults));
        auto* raw = new FaultyStream (edited, c.fault, c.bytes);
        auto stream = owned (raw);
        EXPECT_EQ (host->getComponent()->setState (stream), Steinberg::kResultFalse) << c.what;
        EXPECT_EQ (host->componentState(), defaults) << c.what;

        // Read no further than the largest state that could be restored.
        EXPECT_LE (raw->totalRead, 300 * 1024) << c.what;
    }
}

/** A stream that takes a state as a host's stream may: in pieces, whole
    without reporting a count, or not at all. */
class WriteStream : public Steinberg::MemoryStream
{
public:
    enum class Kind { piecesOf, countNotReported, refuses, takesNothing };

    WriteStream (Kind k, int32 maxPerWrite) : kind (k), piece (maxPerWrite) {}

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        ++writes;
        switch (kind)
        {
            case Kind::piecesOf:
                return Steinberg::MemoryStream::write (buffer, std::min (numBytes, piece), numBytesWritten);
            case Kind::countNotReported:
                return Steinberg::MemoryStream::write (buffer, numBytes, nullptr);
            case Kind::refuses:
                return Steinberg::kResultFalse;
            case Kind::takesNothing:
                if (numBytesWritten != nullptr)
                    *numBytesWritten = 0;
                return Steinberg::kResultOk;
        }
        return Steinberg::kResultFalse;
    }

    int writes = 0;

private:
    Kind kind;
    int32 piece;
};

TEST_F (StateRestore, AStreamGetsTheWholeStateHoweverItTakesItOrTheSaveFails)
{
    struct Case { const char* what; WriteStream::Kind kind; int32 piece; bool saved; };
    const Case cases[] = {
        { "7 bytes per write", WriteStream::Kind::piecesOf, 7, true },
        { "all of it, no count reported", WriteStream::Kind::countNotReported, 0, true },
        { "every write refused", WriteStream::Kind::refuses, 0, false },
        { "nothing taken, success answered", WriteStream::Kind::takesNothing, 0, false },
    };

    for (const auto& c : cases)
    {
        auto* raw = new WriteStream (c.kind, c.piece);
        auto stream = owned (raw);
        ASSERT_EQ (host->getComponent()->getState (stream), c.saved ? Steinberg::kResultTrue : Steinberg::kResultFalse) << c.what;
        if (! c.saved)
            continue;

        if (c.kind == WriteStream::Kind::piecesOf)
            EXPECT_GT (raw->writes, 1) << c.what;

        Bytes written ((size_t) raw->getSize());
        std::memcpy (written.data(), raw->getData(), written.size());
        EXPECT_EQ (written, edited) << c.what;
        EXPECT_EQ (restoredInFreshInstance (written), edited) << c.what;
    }
}

} // namespace vornhost
