// The tests open real windows on a bare virtual X server (no window manager,
// no other client). On such a server the atom "WM_PROTOCOLS" does not exist
// yet, and the framework, which only looks it up, would set a property named
// by atom 0 on every new window, which the server rejects fatally. Before the
// framework connects, this interns the window-manager atoms it looks up, on a
// connection held open for the whole run so the server never resets and
// forgets them. It is closed as the process ends, after the tests and the
// framework are gone. The library is loaded at run time, as the framework does.

#if defined(__linux__)

 #include <dlfcn.h>
 #include <initializer_list>

namespace
{
struct BareXServerAtoms
{
    BareXServerAtoms()
    {
        lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (lib == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Flush = int (*) (void*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (lib, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (lib, "XInternAtom"));
        auto flush = reinterpret_cast<Flush> (dlsym (lib, "XFlush"));
        closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (lib, "XCloseDisplay"));
        if (openDisplay == nullptr || internAtom == nullptr || flush == nullptr || closeDisplay == nullptr)
            return;

        display = openDisplay (nullptr);
        if (display == nullptr)
            return;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE" })
            internAtom (display, name, 0);
        flush (display);
    }

    // Constructed before main, so destroyed after it returns and after every
    // object constructed later: the connection outlives all the others.
    ~BareXServerAtoms()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (lib != nullptr)
            dlclose (lib);
    }

    BareXServerAtoms (const BareXServerAtoms&) = delete;
    BareXServerAtoms& operator= (const BareXServerAtoms&) = delete;

    using CloseDisplay = int (*) (void*);
    void* lib = nullptr;
    void* display = nullptr;
    CloseDisplay closeDisplay = nullptr;
};

const BareXServerAtoms bareXServerAtoms;
} // namespace

#endif
