/*
 * Shows a plug-in's editor view in a top-level X11 window of the host's own and reads back what it
 * paints. open() connects to the X server, asks the host for the view, gives it a Frame and
 * attaches it to a freshly mapped window; close() undoes each step in reverse and runs again on
 * failure and destruction, so members reset to empty. The Frame serves the view's resize requests
 * and hands it the host's run loop. Grabs copy the on-screen part of a window with XGetImage, for
 * paint checks and for writePng's PNG files.
 */
#include "EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vornhost
{

using Steinberg::IPtr;
using Steinberg::kResultFalse;
using Steinberg::kResultTrue;
using Steinberg::owned;
using Steinberg::tresult;
using Steinberg::ViewRect;

namespace
{
    // The display is kept as void* so the header needs no Xlib; every use casts it back here.
    Display* asDisplay (void* d) { return static_cast<Display*> (d); }

    // A bare X server (no window manager) knows none of the window-manager
    // atoms yet. Frameworks that only look them up would then name a window
    // property by atom 0, which the server answers with a fatal error.
    void internWindowManagerAtoms (Display* d)
    {
        // Passing False for only_if_exists makes the server create each atom that does not exist
        // yet.
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE" })
            XInternAtom (d, name, False);

        // Round-trips so the atoms exist on the server before any other client asks for them.
        XSync (d, False);
    }

    int width (const ViewRect& r) { return r.right - r.left; }
    int height (const ViewRect& r) { return r.bottom - r.top; }
}

//==============================================================================
/** The view's frame: answers resize requests by resizing the host window and
    hands out the host's run loop to whoever asks the frame for it. */
using FrameBase = Steinberg::U::Implements<Steinberg::U::Directly<Steinberg::IPlugFrame>>;

// Holds a plain pointer to its window, which close() clears through detach(), since the view may
// keep its own reference to the frame after the window is gone.
class EditorWindow::Frame : public FrameBase
{
public:
    explicit Frame (EditorWindow& ownerIn) : owner (&ownerIn) {}

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        // The run loop is handed out only while the frame is attached; after detach the query
        // falls through to the base class.
        if (Steinberg::FUID::fromTUID (iid) == Steinberg::Linux::IRunLoop::iid && owner != nullptr)
        {
            // The caller receives one reference of its own to the run loop, as queryInterface
            // requires.
            owner->runLoop.addRef();
            *obj = static_cast<Steinberg::Linux::IRunLoop*> (&owner->runLoop);
            return kResultTrue;
        }

        return FrameBase::queryInterface (iid, obj);
    }

    tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, ViewRect* newSize) override
    {
        // Requests from any view but this window's own, and empty or inverted sizes, are refused
        // before anything changes.
        if (owner == nullptr || view == nullptr || newSize == nullptr || view != owner->view.get()
            || width (*newSize) <= 0 || height (*newSize) <= 0)
            return Steinberg::kInvalidArgument;

        // Counts only requests that get as far as resizing the window.
        ++requests;
        auto* d = asDisplay (owner->display);
        XResizeWindow (d, owner->window, (unsigned) width (*newSize), (unsigned) height (*newSize));
        XSync (d, False);
        // The window is resized and synced first, so the view lays out inside a window that
        // already has the new size; the view's answer becomes the frame's answer.
        return view->onSize (newSize);
    }

    void detach() { owner = nullptr; }

    std::atomic<int> requests { 0 };

private:
    EditorWindow* owner;
};

//==============================================================================
EditorWindow::EditorWindow (Vst3PluginHost& hostIn, HostRunLoop& runLoopIn)
    : host (hostIn), runLoop (runLoopIn)
{
}

EditorWindow::~EditorWindow()
{
    close();
}

// The static runs its lambda once per process, so every later call, open() among them, reports the
// first call's result.
bool EditorWindow::prepareXServer()
{
    // Held open on purpose: the server forgets its atoms when its last client leaves.
    static Display* const keeper = []
    {
        auto* d = XOpenDisplay (nullptr);

        if (d != nullptr)
            internWindowManagerAtoms (d);

        return d;
    }();

    return keeper != nullptr;
}

std::string EditorWindow::displayName()
{
    const char* name = std::getenv ("DISPLAY");
    // An unset DISPLAY yields an empty string rather than a null pointer.
    return name != nullptr ? name : "";
}

std::vector<EditorWindow::TopLevel> EditorWindow::topLevelWindows()
{
    std::vector<TopLevel> found;
    // Uses a connection of its own, so it works whether or not a window is open.
    auto* d = XOpenDisplay (nullptr);

    if (d == nullptr)
        return found;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};

            // A window that disappears between the tree query and this call is left out.
            if (XGetWindowAttributes (d, children[i], &attributes) != 0)
                found.push_back ({ children[i], attributes.override_redirect != 0, attributes.map_state == IsViewable,
                                   attributes.x, attributes.y, attributes.width, attributes.height });
        }

        XFree (children);
    }

    XCloseDisplay (d);
    return found;
}

bool EditorWindow::fail (std::string& error, const std::string& why)
{
    error = why;
    // Undoes whatever the failed open() had already set up.
    close();
    return false;
}

bool EditorWindow::open (std::string& error, int x, int y)
{
    // Reopening starts from nothing: any earlier view, frame and window are released first.
    close();

    display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return fail (error, "no X display (DISPLAY is \"" + displayName() + "\")");

    auto* d = asDisplay (display);
    prepareXServer();

    view = host.createView();

    if (view == nullptr)
        return fail (error, "the controller made no editor view");

    if (view->isPlatformTypeSupported (Steinberg::kPlatformTypeX11EmbedWindowID) != kResultTrue)
        return fail (error, "the view does not embed into an X11 window");

    // The frame is set before attaching, so the view can reach the run loop while it attaches.
    frame = owned (new Frame (*this));

    if (view->setFrame (frame) != kResultTrue)
        return fail (error, "the view refused its frame");

    ViewRect size {};

    if (view->getSize (&size) != kResultTrue || width (size) <= 0 || height (size) <= 0)
        size = { 0, 0, 400, 300 };

    const int screen = DefaultScreen (d);
    // The background is hostBackground, so paintedFraction can tell pixels the view has not
    // covered.
    window = XCreateSimpleWindow (d, RootWindow (d, screen), x, y, (unsigned) width (size), (unsigned) height (size),
                                  0, BlackPixel (d, screen), hostBackground);
    XStoreName (d, window, "Vornclamp test host");
    XMapWindow (d, window);
    // The window must exist on the server before the view embeds into it.
    XSync (d, False);

    // The X11 window id travels as the pointer value itself.
    if (view->attached (reinterpret_cast<void*> (window), Steinberg::kPlatformTypeX11EmbedWindowID) != kResultTrue)
        return fail (error, "the view did not attach to the window");

    activate();
    return true;
}

void EditorWindow::activate()
{
    if (display == nullptr || window == 0)
        return;

    // What a window manager and an embedding host do for a window the user
    // brings forward: the window takes the keyboard focus, and every client
    // embedded in it hears through the embedding protocol that it is active
    // and focused (frameworks show tooltips and keep menus open only then).
    auto* d = asDisplay (display);
    XSetInputFocus (d, window, RevertToParent, CurrentTime);

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    // The host window's children are the windows the view embedded into it.
    if (XQueryTree (d, window, &root, &parent, &children, &count) != 0)
    {
        const Atom embedMessage = XInternAtom (d, "_XEMBED", False);
        // Codes from the XEMBED protocol: window activate, focus in, and the focus-current detail.
        constexpr long windowActivate = 1, focusIn = 4, focusCurrent = 0;

        for (unsigned int i = 0; i < count; ++i)
        {
            for (const long message : { windowActivate, focusIn })
            {
                XEvent event {};
                event.xclient.type = ClientMessage;
                event.xclient.window = children[i];
                event.xclient.message_type = embedMessage;
                event.xclient.format = 32;
                event.xclient.data.l[0] = CurrentTime;
                event.xclient.data.l[1] = message;
                // Only the focus-in message carries a detail.
                event.xclient.data.l[2] = message == focusIn ? focusCurrent : 0;
                XSendEvent (d, children[i], False, NoEventMask, &event);
            }
        }

        if (children != nullptr)
            XFree (children);
    }

    XSync (d, False);
}

void EditorWindow::close()
{
    if (view != nullptr)
    {
        // removed() pairs with the attach, which is only attempted once a window exists.
        if (window != 0)
            view->removed();

        // The view lets go of the frame before its last reference here is released.
        view->setFrame (nullptr);
        view = nullptr;
    }

    if (frame != nullptr)
    {
        // Stops the frame from reaching this window through a reference the view may still hold.
        frame->detach();
        frame = nullptr;
    }

    if (display != nullptr)
    {
        auto* d = asDisplay (display);

        if (window != 0)
            XDestroyWindow (d, window);

        // Flushes the destroy request before the connection closes.
        XSync (d, False);
        XCloseDisplay (d);
    }

    // Reset so that a second close(), or the destructor after close(), does nothing.
    window = 0;
    display = nullptr;
}

ViewRect EditorWindow::windowSize() const
{
    XWindowAttributes attributes {};

    // A closed window, or one the server no longer knows, reports an empty rectangle.
    if (display == nullptr || window == 0 || XGetWindowAttributes (asDisplay (display), window, &attributes) == 0)
        return {};

    return { 0, 0, attributes.width, attributes.height };
}

ViewRect EditorWindow::viewSize() const
{
    ViewRect size {};

    if (view == nullptr || view->getSize (&size) != kResultTrue)
        return {};

    return size;
}

ViewRect EditorWindow::resizeTo (int w, int h)
{
    if (view == nullptr || view->canResize() != kResultTrue)
        return {};

    ViewRect wish { 0, 0, w, h };

    // checkSizeConstraint may rewrite the wish in place; the adjusted size, not the one asked for,
    // is what gets applied and returned.
    if (view->checkSizeConstraint (&wish) != kResultTrue || width (wish) <= 0 || height (wish) <= 0)
        return {};

    auto* d = asDisplay (display);
    // A host-side resize bypasses the Frame, so resizeRequestCount does not count it.
    XResizeWindow (d, window, (unsigned) width (wish), (unsigned) height (wish));
    XSync (d, False);

    if (view->onSize (&wish) != kResultTrue)
        return {};

    return wish;
}

int EditorWindow::resizeRequestCount() const
{
    // Each open() makes a new Frame, so the count starts from zero again after a reopen.
    return frame != nullptr ? frame->requests.load() : 0;
}

namespace
{
    /** The part of a window that lies on the screen (a window larger than
        the screen cannot be read whole); empty when none of it can be read. */
    struct VisibleSize { int width = 0, height = 0; };

    VisibleSize visibleSizeOf (Display* d, Window w)
    {
        XWindowAttributes attributes {};

        if (d == nullptr || w == 0 || XGetWindowAttributes (d, w, &attributes) == 0
            || attributes.map_state != IsViewable)
            return {};

        const int screen = DefaultScreen (d);
        int left = 0, top = 0;
        Window child = 0;
        // The window's origin in root coordinates decides how much of it lies on the screen.
        XTranslateCoordinates (d, w, RootWindow (d, screen), 0, 0, &left, &top, &child);

        if (left < 0 || top < 0)
            return {};

        // Clipped at the screen's right and bottom edges: a 1400-wide window at x 600 on a
        // 1920-wide screen gives 1320.
        return { std::max (0, std::min (attributes.width, DisplayWidth (d, screen) - left)),
                 std::max (0, std::min (attributes.height, DisplayHeight (d, screen) - top)) };
    }

    /** Appends rows [top, top + rows) of a window, every step-th pixel of each. */
    void appendRows (Display* d, Window w, int width, int top, int rows, int step, std::vector<uint32_t>& out)
    {
        // One request reads the whole band of rows from the window's left edge.
        XImage* image = XGetImage (d, w, 0, top, (unsigned) width, (unsigned) rows, AllPlanes, ZPixmap);

        if (image == nullptr)
            return;

        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; x += step)
                out.push_back ((uint32_t) XGetPixel (image, x, y) & 0xffffff);

        XDestroyImage (image);
    }

    WindowPixels grabWindow (Display* d, Window w)
    {
        WindowPixels pixels;
        const auto size = visibleSizeOf (d, w);

        if (size.width <= 0 || size.height <= 0)
            return pixels;

        appendRows (d, w, size.width, 0, size.height, 1, pixels.rgb);

        // A grab is accepted only when every pixel arrived; otherwise it comes back with no pixels
        // and zero size.
        if (pixels.rgb.size() == (size_t) size.width * (size_t) size.height)
        {
            pixels.width = size.width;
            pixels.height = size.height;
        }
        else
        {
            pixels.rgb.clear();
        }

        return pixels;
    }
}

WindowPixels EditorWindow::grab() const
{
    return grabWindow (asDisplay (display), window);
}

WindowPixels EditorWindow::grabTopLevel (unsigned long id)
{
    auto* d = XOpenDisplay (nullptr);
    // A window that is not viewable, or a missing display, gives an empty grab.
    auto pixels = grabWindow (d, id);

    if (d != nullptr)
        XCloseDisplay (d);

    return pixels;
}

double EditorWindow::paintedFraction() const
{
    // Sixteen rows spread over the window, every fourth pixel of each: this
    // runs between the run loop's turns while the view paints, and reading
    // the whole window each time would hold the paint up.
    auto* d = asDisplay (display);
    const auto size = visibleSizeOf (d, window);
    constexpr int rows = 16;
    std::vector<uint32_t> sampled;

    if (size.width <= 0 || size.height <= 0)
        return 0.0;

    for (int k = 0; k < rows; ++k)
        appendRows (d, window, size.width, (2 * k + 1) * size.height / (2 * rows), 1, 4, sampled);

    if (sampled.empty())
        return 0.0;

    const auto drawn = std::count_if (sampled.begin(), sampled.end(),
                                      [] (uint32_t p) { return p != hostBackground && p != 0; });
    return (double) drawn / (double) sampled.size();
}

bool EditorWindow::waitForPaint (int timeoutMs, double fraction)
{
    // Returns false if the painted share does not reach fraction within the timeout.
    return runLoop.pumpUntil ([&] { return paintedFraction() >= fraction; }, timeoutMs);
}

bool EditorWindow::screenshot (const std::string& path) const
{
    return writePng (path, grab());
}

//==============================================================================
namespace
{
    void putBigEndian (std::vector<unsigned char>& out, uint32_t v)
    {
        // PNG stores its integers most significant byte first.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((unsigned char) (v >> shift));
    }

    void putChunk (std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data)
    {
        // The length counts only the data, not the type or the CRC.
        putBigEndian (out, (uint32_t) data.size());
        const auto start = out.size();
        out.insert (out.end(), type, type + 4);
        out.insert (out.end(), data.begin(), data.end());
        // The CRC covers the type and the data, starting from the type's first byte.
        putBigEndian (out, (uint32_t) crc32 (0, out.data() + start, (uInt) (out.size() - start)));
    }
}

bool writePng (const std::string& path, const WindowPixels& pixels)
{
    if (pixels.width <= 0 || pixels.height <= 0)
        return false;

    std::vector<unsigned char> raw;
    // Each row is a filter byte followed by three bytes a pixel: 1400 pixels make 4201 bytes.
    raw.reserve ((size_t) pixels.height * ((size_t) pixels.width * 3 + 1));

    for (int y = 0; y < pixels.height; ++y)
    {
        raw.push_back (0); // no filter

        for (int x = 0; x < pixels.width; ++x)
        {
            const auto p = pixels.at (x, y);
            raw.push_back ((unsigned char) (p >> 16));
            raw.push_back ((unsigned char) (p >> 8));
            raw.push_back ((unsigned char) p);
        }
    }

    // compressBound gives the worst case; compress2 then rewrites packedSize with the real length.
    uLongf packedSize = compressBound ((uLong) raw.size());
    std::vector<unsigned char> packed (packedSize);

    if (compress2 (packed.data(), &packedSize, raw.data(), (uLong) raw.size(), 6) != Z_OK)
        return false;

    packed.resize (packedSize);

    std::vector<unsigned char> header;
    putBigEndian (header, (uint32_t) pixels.width);
    putBigEndian (header, (uint32_t) pixels.height);
    // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace methods all 0.
    header.insert (header.end(), { 8, 2, 0, 0, 0 }); // 8-bit RGB, no interlace

    // The fixed eight-byte PNG signature.
    std::vector<unsigned char> file { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    putChunk (file, "IHDR", header);
    putChunk (file, "IDAT", packed);
    putChunk (file, "IEND", {});

    FILE* f = std::fopen (path.c_str(), "wb");

    if (f == nullptr)
        return false;

    const bool written = std::fwrite (file.data(), 1, file.size(), f) == file.size();
    // Succeeds only when every byte was written and the file closed without error.
    return std::fclose (f) == 0 && written;
}

} // namespace vornhost
