// The tests open real windows on a bare virtual X server (no window manager,
// no other client). On such a server the atom "WM_PROTOCOLS" does not exist
// yet, and the framework, which only looks it up, would set a property named
// by atom 0 on every new window, which the server rejects fatally. Before the
// framework connects, this interns the window-manager atoms it looks up, on a
// connection held open for the whole run so the server never resets and
// forgets them. The library is loaded at run time, as the framework does.

#if defined(__linux__)

 #include <dlfcn.h>
 #include <initializer_list>

namespace
{
struct BareXServerAtoms
{
    BareXServerAtoms()
    {
        void* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (lib == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Flush = int (*) (void*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (lib, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (lib, "XInternAtom"));
        auto flush = reinterpret_cast<Flush> (dlsym (lib, "XFlush"));
        if (openDisplay == nullptr || internAtom == nullptr || flush == nullptr)
            return;

        void* display = openDisplay (nullptr);
        if (display == nullptr)
            return;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE" })
            internAtom (display, name, 0);
        flush (display);
        // The connection stays open on purpose until the process ends.
    }
};

const BareXServerAtoms bareXServerAtoms;
} // namespace

#endif
