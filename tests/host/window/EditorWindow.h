#pragma once

// A plug-in's editor view in a real X11 window of the host's own, the way a
// workstation embeds it: the host creates a top-level window, gives the
// view a frame (through which the view reaches the host's run loop and asks
// to be resized) and attaches the view to the window. Everything here runs
// on the thread that pumps the run loop.

#include "HostRunLoop.h"
#include "Vst3Host.h"

#include "pluginterfaces/gui/iplugview.h"

#include <string>
#include <vector>

namespace vornhost
{

/** The plain pixels of a window, 0xRRGGBB per pixel, row by row. */
struct WindowPixels
{
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;

    uint32_t at (int x, int y) const { return rgb[(size_t) y * (size_t) width + (size_t) x]; }
};

class EditorWindow
{
public:
    /** The colour of the host window where the view has not drawn. */
    static constexpr uint32_t hostBackground = 0xff00ff;

    EditorWindow (Vst3PluginHost& host, HostRunLoop& runLoop);
    ~EditorWindow();

    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

    /** Creates the view, checks it supports X11 embedding, creates and maps a
        window of the view's size at (x, y) on the screen and attaches the
        view to it. On failure everything is undone and error says why. */
    bool open (std::string& error, int x = 0, int y = 0);

    /** Gives the window the keyboard focus and tells the embedded view it
        is active, as a window manager and an embedding host would when the
        user brings the window forward. open() does this once. */
    void activate();

    /** Removes the view from the window, releases it and destroys the window.
        Safe to call twice. */
    void close();

    bool isOpen() const { return view != nullptr; }
    Steinberg::IPlugView* getView() const { return view.get(); }
    unsigned long windowId() const { return window; }

    /** The host window's size as the X server has it. */
    Steinberg::ViewRect windowSize() const;
    /** The size the view reports (getSize), or an empty rectangle. */
    Steinberg::ViewRect viewSize() const;

    /** A host-side resize: the view's checkSizeConstraint adjusts the wish,
        then the window is resized and the view told through onSize. Returns
        the size applied, or an empty rectangle if the view refused. */
    Steinberg::ViewRect resizeTo (int width, int height);

    /** How often the view asked the host for a new size through the frame. */
    int resizeRequestCount() const;

    /** What the window shows now (the view's pixels inside it), as far as
        the window lies on the screen. */
    WindowPixels grab() const;

    /** The share of pixels, sampled on a grid, that the view has drawn: not
        the host background and not black (an unpainted child window). */
    double paintedFraction() const;

    /** Pumps the run loop until the view has drawn most of the window. */
    bool waitForPaint (int timeoutMs, double fraction = 0.5);

    /** What another window directly below the root shows now (a menu or a
        dialog the view opened), as far as it lies on the screen. */
    static WindowPixels grabTopLevel (unsigned long id);

    /** Writes what the window shows to a PNG file. */
    bool screenshot (const std::string& path) const;

    /** Makes a bare X server (no window manager) ready for editors: interns
        the window-manager atoms on a connection that stays open until the
        process ends. Call before the plug-in's module is loaded, since the
        framework inside it looks the atoms up once, when it connects. */
    static bool prepareXServer();

    /** The X display name this window lives on (for tools run against it). */
    static std::string displayName();

    /** A window directly below the screen's root, as the X server has it. */
    struct TopLevel
    {
        unsigned long id = 0;
        bool overrideRedirect = false; // placed by its client, as menus and tooltips are
        bool mapped = false;
        int x = 0, y = 0, width = 0, height = 0; // on the screen
    };

    /** Every window directly below the root, bottom to top. */
    static std::vector<TopLevel> topLevelWindows();

private:
    class Frame;

    bool fail (std::string& error, const std::string& why);

    Vst3PluginHost& host;
    HostRunLoop& runLoop;
    void* display = nullptr; // Display*, kept out of the header
    unsigned long window = 0;
    Steinberg::IPtr<Steinberg::IPlugView> view;
    Steinberg::IPtr<Frame> frame;
};

/** Writes 8-bit RGB pixels as a PNG file (stored, uncompressed deflate). */
bool writePng (const std::string& path, const WindowPixels& pixels);

} // namespace vornhost
