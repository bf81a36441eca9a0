// vornclamp-host-info: loads a VST3 bundle in the project's own host and
// prints what a workstation would learn about it.
//
//   vornclamp-host-info <path/to/Plugin.vst3>
//
// Exit code 0 when the module loaded and its audio component was created,
// 1 for a wrong command line, 2 when the module could not be loaded, 3 when
// the module loaded but its audio component could not be created.

#include "Vst3Host.h"

#include <cstdio>
#include <string>

namespace
{
    const char* busTypeName (Steinberg::Vst::BusType type)
    {
        return type == Steinberg::Vst::kMain ? "main" : "aux";
    }

    void printBuses (vornhost::Vst3PluginHost& host, Steinberg::Vst::BusDirection direction)
    {
        const auto* directionName = direction == Steinberg::Vst::kInput ? "input" : "output";
        int index = 0;

        for (auto& bus : host.buses (direction))
        {
            std::printf ("  %s %d: \"%s\" %s, %s, %d channel%s%s\n", directionName, index++, bus.name.c_str(),
                         busTypeName (bus.busType), vornhost::arrangementName (bus.arrangement).c_str(),
                         bus.channelCount, bus.channelCount == 1 ? "" : "s",
                         bus.defaultActive ? ", active by default" : "");
        }
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <path/to/Plugin.vst3>\n", argc > 0 ? argv[0] : "vornclamp-host-info");
        return 1;
    }

    const std::string path = argv[1];
    std::string error;
    auto module = vornhost::Vst3Module::load (path, error);

    if (module == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", path.c_str(), error.c_str());
        return 2;
    }

    auto factory = module->factoryInfo();
    std::printf ("module: %s\n", path.c_str());
    std::printf ("vendor: %s\n", factory.vendor().c_str());
    std::printf ("url: %s\n", factory.url().c_str());
    std::printf ("email: %s\n", factory.email().c_str());

    const auto classes = module->classInfos();
    std::printf ("classes: %zu\n", classes.size());

    for (auto& info : classes)
    {
        std::printf ("  class \"%s\"\n", info.name().c_str());
        std::printf ("    category: %s\n", info.category().c_str());
        std::printf ("    sub-categories: %s\n", info.subCategoriesString().c_str());
        std::printf ("    vendor: %s\n", info.vendor().c_str());
        std::printf ("    version: %s\n", info.version().c_str());
        std::printf ("    sdk: %s\n", info.sdkVersion().c_str());
        std::printf ("    id: %s\n", info.ID().toString (false).c_str());
    }

    vornhost::Vst3PluginHost host (module);

    if (! host.create (error))
    {
        std::fprintf (stderr, "cannot create the audio component: %s\n", error.c_str());
        return 3;
    }

    std::printf ("buses:\n");
    printBuses (host, Steinberg::Vst::kInput);
    printBuses (host, Steinberg::Vst::kOutput);
    std::printf ("parameters: %d\n", (int) host.parameterCount());
    std::printf ("programs: %zu\n", host.programNames().size());
    host.destroy();
    return 0;
}
