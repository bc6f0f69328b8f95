#pragma once
// The X display as a player's desktop: finds a program's window, reads its title and
// pixels, types into it through XTEST and closes it as a window manager would.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace twtest {

class XSession {
public:
    XSession() {
        // A window that goes away between two requests must not end the test program
        // (Xlib's own handler exits).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        d_ = XOpenDisplay(nullptr);
        int ev = 0, err = 0, major = 0, minor = 0;
        if (d_ && !XTestQueryExtension(d_, &ev, &err, &major, &minor)) {
            XCloseDisplay(d_);
            d_ = nullptr;
        }
    }
    ~XSession() {
        if (d_) giveback();
        if (d_) XCloseDisplay(d_);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return d_ != nullptr; }

    /// The top-level window of process `pid` (by its _NET_WM_PID), shown on the screen;
    /// 0 while there is none.
    Window windowof(pid_t pid) {
        XSync(d_, False);
        Atom pidatom = XInternAtom(d_, "_NET_WM_PID", False);
        Window found = 0;
        walk(DefaultRootWindow(d_), 0, [&](Window w) {
            if (found || cardinal(w, pidatom) != long(pid)) return;
            XWindowAttributes a;
            if (XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable) found = w;
        });
        return found;
    }

    std::string title(Window w) {
        char* name = nullptr;
        std::string s;
        if (XFetchName(d_, w, &name) && name) {
            s = name;
            XFree(name);
        }
        return s;
    }

    /// How many pixels of a rectangle of the window are light (every channel above
    /// half), whatever the depth of the screen; -1 when the window cannot be read.
    int lightpixels(Window w, int x, int y, int width, int height) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d_, w, &a) || a.map_state != IsViewable) return -1;
        width = std::min(width, a.width - x);
        height = std::min(height, a.height - y);
        if (width <= 0 || height <= 0) return -1;
        XImage* img = XGetImage(d_, w, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!img) return -1;
        std::map<unsigned long, int> seen;
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) ++seen[XGetPixel(img, i, j)];
        XDestroyImage(img);
        // The pixel values become colours through the window's colour map.
        std::vector<XColor> colours;
        for (auto& [p, n] : seen) {
            XColor c{};
            c.pixel = p;
            colours.push_back(c);
        }
        XQueryColors(d_, a.colormap, colours.data(), int(colours.size()));
        int light = 0;
        for (auto& c : colours)
            if (c.red > 0x8000 && c.green > 0x8000 && c.blue > 0x8000) light += seen[c.pixel];
        return light;
    }

    /// Gives the window the keyboard and presses and releases a key named as X names it
    /// ("space", "Return").
    void tap(Window w, const char* key) {
        XRaiseWindow(d_, w);
        XSetInputFocus(d_, w, RevertToPointerRoot, CurrentTime);
        KeyCode k = XKeysymToKeycode(d_, XStringToKeysym(key));
        XTestFakeKeyEvent(d_, k, True, 0);
        XTestFakeKeyEvent(d_, k, False, 0);
        XSync(d_, False);
    }

    /// Types the character of an X keysym (XK_ccedilla, XK_period) into the window. A
    /// keysym the keyboard lacks is given a spare key, as a keyboard layout with that
    /// character would have it, until giveback() (the program must have read the key by
    /// then: it looks the key up in the mapping of that moment). False when no key could
    /// be found.
    bool type(Window w, KeySym sym) {
        XRaiseWindow(d_, w);
        XSetInputFocus(d_, w, RevertToPointerRoot, CurrentTime);
        KeyCode k = XKeysymToKeycode(d_, sym);
        if (!k) {
            int lo = 0, hi = 0, per = 0;
            XDisplayKeycodes(d_, &lo, &hi);
            KeySym* map = XGetKeyboardMapping(d_, KeyCode(lo), hi - lo + 1, &per);
            for (int c = hi; c >= lo && !k && map; --c) {
                bool empty = true;
                for (int j = 0; j < per; ++j)
                    if (map[(c - lo) * per + j] != NoSymbol) empty = false;
                if (empty) k = KeyCode(c);
            }
            if (map) XFree(map);
            if (!k) return false;
            KeySym syms[2] = {sym, sym};
            XChangeKeyboardMapping(d_, k, 2, syms, 1);
            XSync(d_, False);
            borrowed_.push_back(k);
        }
        XTestFakeKeyEvent(d_, k, True, 0);
        XTestFakeKeyEvent(d_, k, False, 0);
        XSync(d_, False);
        return true;
    }

    /// Gives the keys borrowed by type() back to nothing.
    void giveback() {
        for (KeyCode k : borrowed_) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(d_, k, 2, none, 1);
        }
        borrowed_.clear();
        if (d_) XSync(d_, False);
    }

    /// Asks the window to close, as a window manager's close button does.
    void close(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(d_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d_, w, False, NoEventMask, &e);
        XSync(d_, False);
    }

private:
    long cardinal(Window w, Atom property) {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        long v = -1;
        if (XGetWindowProperty(d_, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
                Success &&
            data && n == 1 && format == 32)
            v = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return v;
    }

    template <class F> void walk(Window w, int depth, F&& visit) {
        visit(w);
        if (depth >= 2) return;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d_, w, &root, &parent, &children, &n)) return;
        std::vector<Window> kids(children, children + n);
        if (children) XFree(children);
        for (Window c : kids) walk(c, depth + 1, visit);
    }

    Display* d_ = nullptr;
    std::vector<KeyCode> borrowed_;
};

} // namespace twtest
