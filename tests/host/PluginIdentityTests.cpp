// What a workstation reads from the module before and right after creating
// an instance: factory information, classes and their IDs, buses.

#include "HostFixture.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vornhost
{
namespace
{
    /** Class ID of a JUCE plug-in on Linux: two words that name the class kind,
        then the manufacturer code and the plug-in code, all big-endian. */
    std::array<uint8_t, 16> juceClassId (uint32_t word0, uint32_t word1)
    {
        // Only the first two words vary per class. The last two are the same for both classes.
        const uint32_t words[] = { word0, word1, 0x5672576c /* 'VrWl' */, 0x56724370 /* 'VrCp' */ };
        std::array<uint8_t, 16> bytes {};

        // Shifting by 24, 16, 8 and then 0 takes the highest byte first, so each word is laid out
        // big-endian on any machine. For example, 0x01020304 becomes 01 02 03 04.
        for (size_t w = 0; w < 4; ++w)
            for (size_t b = 0; b < 4; ++b)
                bytes[w * 4 + b] = (uint8_t) (words[w] >> (24 - 8 * b));

        return bytes;
    }

    std::array<uint8_t, 16> bytesOf (const VST3::UID& uid)
    {
        std::array<uint8_t, 16> bytes {};
        // The UID is copied as 16 raw bytes so the comparison with juceClassId is byte for byte.
        std::memcpy (bytes.data(), uid.data(), bytes.size());
        return bytes;
    }

    std::shared_ptr<Vst3Module> loadedModule()
    {
        std::string error;
        // This uses EXPECT rather than ASSERT because an ASSERT may only return from a void
        // function. The callers ASSERT on the returned pointer instead.
        auto module = sharedModule (error);
        EXPECT_NE (module, nullptr) << "cannot load " << bundlePath() << ": " << error;
        return module;
    }
} // namespace

// The vendor is pinned exactly, the URL only has to be non-empty, and the email must be empty.
TEST (PluginFactory, ReportsVendorWebAddressAndNoEmail)
{
    auto module = loadedModule();
    ASSERT_NE (module, nullptr);

    auto info = module->factoryInfo();
    EXPECT_EQ (info.vendor(), "Vornwell");
    EXPECT_FALSE (info.url().empty());
    EXPECT_EQ (info.email(), "");
}

// Both classes share name, vendor, categories, version and cardinality. Only the first two words
// of their class IDs differ.
TEST (PluginFactory, OffersComponentAndControllerClassesWithPluginIdentity)
{
    auto module = loadedModule();
    ASSERT_NE (module, nullptr);

    const struct
    {
        const char* category;
        uint32_t word0, word1;
    } expected[] = {
        { kVstAudioEffectClass, 0xABCDEF01, 0x9182FAEB },
        { kVstComponentControllerClass, 0xABCDEF01, 0x1234ABCD },
    };

    // This pins the SDK's category strings, so if those constants change it shows up here rather
    // than as a class that findClass cannot find.
    EXPECT_STREQ (kVstAudioEffectClass, "Audio Module Class");
    EXPECT_STREQ (kVstComponentControllerClass, "Component Controller Class");

    for (auto& e : expected)
    {
        SCOPED_TRACE (e.category);
        auto* info = module->findClass (e.category);
        // The ASSERT stops the loop body before it dereferences a missing class.
        ASSERT_NE (info, nullptr);

        EXPECT_EQ (info->name(), "Vornclamp");
        EXPECT_EQ (info->vendor(), "Vornwell");
        EXPECT_EQ (info->subCategoriesString(), "Fx|Dynamics");
        EXPECT_EQ (info->version(), "1.0.3");
        EXPECT_EQ (info->sdkVersion(), "VST 3.7.12");
        EXPECT_EQ (info->cardinality(), Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ (bytesOf (info->ID()), juceClassId (e.word0, e.word1));
    }
}

TEST (PluginFactory, ClassIdsAreDistinct)
{
    auto module = loadedModule();
    ASSERT_NE (module, nullptr);

    const auto classes = module->classInfos();

    // The check runs pairwise over every class the factory lists, not only the two checked above,
    // and a failure reports both categories.
    for (size_t i = 0; i < classes.size(); ++i)
        for (size_t j = i + 1; j < classes.size(); ++j)
            EXPECT_NE (classes[i].ID(), classes[j].ID()) << classes[i].category() << " / " << classes[j].category();
}

using PluginInstance = PluginInstanceTest;

TEST_F (PluginInstance, IsSeparateComponentAndControllerNamingEachOther)
{
    // A null here means the component does not itself implement IEditController, so the controller
    // must be a separate object.
    EXPECT_EQ (host->componentAs<Vst::IEditController>(), nullptr);

    Steinberg::TUID controllerId {};
    ASSERT_EQ (host->getComponent()->getControllerClassId (controllerId), Steinberg::kResultTrue);

    auto* controllerClass = module->findClass (kVstComponentControllerClass);
    ASSERT_NE (controllerClass, nullptr);
    // The class ID the component names must be the one the factory lists for the controller
    // category. fromTUID converts the raw TUID so the two can be compared.
    EXPECT_EQ (VST3::UID::fromTUID (controllerId), controllerClass->ID());
}

TEST_F (PluginInstance, HasStereoMainBusesAndStereoSideChain)
{
    const struct
    {
        Vst::BusDirection direction;
        int32 index;
        const char* name;
        Vst::BusType type;
    } expected[] = {
        { Vst::kInput, 0, "Input", Vst::kMain },
        { Vst::kInput, 1, "Sidechain", Vst::kAux },
        { Vst::kOutput, 0, "Output", Vst::kMain },
    };

    // The counts are checked first, so a missing or extra bus fails even though the loop below
    // only visits the listed ones.
    EXPECT_EQ (host->busCount (Vst::kInput), 2);
    EXPECT_EQ (host->busCount (Vst::kOutput), 1);

    for (auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        auto bus = host->bus (e.direction, e.index);
        EXPECT_EQ (bus.name, e.name);
        EXPECT_EQ (bus.busType, e.type);
        EXPECT_EQ (bus.channelCount, 2);
        EXPECT_EQ (bus.arrangement, Vst::SpeakerArr::kStereo);
        EXPECT_TRUE (bus.defaultActive);
    }

    Vst::BusInfo none {};
    // Input index 2 lies past both input buses, so the component must not report success for it.
    EXPECT_NE (host->getComponent()->getBusInfo (Vst::kAudio, Vst::kInput, 2, none), Steinberg::kResultTrue);
    // Zero event buses in both directions means the plug-in takes no note or event data.
    EXPECT_EQ (host->getComponent()->getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (host->getComponent()->getBusCount (Vst::kEvent, Vst::kOutput), 0);
}

TEST_F (PluginInstance, ProcessesThirtyTwoBitFloatOnly)
{
    EXPECT_EQ (host->getProcessor()->canProcessSampleSize (Vst::kSample32), Steinberg::kResultTrue);
    // Any result other than kResultTrue for 64-bit passes, so the host must fall back to 32-bit
    // float.
    EXPECT_NE (host->getProcessor()->canProcessSampleSize (Vst::kSample64), Steinberg::kResultTrue);
}

} // namespace vornhost
