/*
 * Opens a click-through, per-pixel transparent window straight through Xlib and presents a
 * client-side image on it. The opening function checks what the display supports, acquires the
 * resources one after another and, on a failure it detects, releases what it holds and returns
 * null. Once complete, everything passes to an X11Surface, whose destructor frees it. All calls
 * use one private connection, so they belong on a single thread.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "splash/surface.hpp"

namespace zelk::splash {
namespace {

constexpr const char* splash_class = "ZelkSplash";

// Takes ownership of every handle it is given; the destructor uses them unchecked, so all must be
// valid.
class X11Surface final : public SplashSurface {
 public:
  X11Surface(Display* display, Colormap colormap, Window window, GC gc, XImage* image, std::uint32_t width,
             std::uint32_t height)
      : display_(display),
        colormap_(colormap),
        window_(window),
        gc_(gc),
        image_(image),
        width_(width),
        height_(height) {}

  ~X11Surface() override {
    // Xlib releases the pixels with free, which is why they are allocated with calloc.
    XDestroyImage(image_);  // frees the pixel memory with it
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XFreeColormap(display_, colormap_);
    // Gone from the screen before anyone is told the splash has ended.
    XSync(display_, False);
    XCloseDisplay(display_);
  }

  std::span<std::uint32_t> pixels() override {
    // Rows are exactly width x 4 bytes with no padding, so the image can be handed out as one
    // contiguous span.
    return {reinterpret_cast<std::uint32_t*>(image_->data), std::size_t{width_} * height_};
  }

  void present() override {
    XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, width_, height_);
    // Requests wait in Xlib's buffer; without a flush the frame might not leave until much later.
    XFlush(display_);
  }

  void show() override {
    XMapRaised(display_, window_);
    XFlush(display_);
  }

  void raise() override {
    XRaiseWindow(display_, window_);
    XFlush(display_);
  }

  void pump() override {
    // Events are read and dropped, so the queue cannot grow while the splash runs. XPending is
    // asked first because XNextEvent blocks on an empty queue.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }

 private:
  Display* display_;
  Colormap colormap_;
  Window window_;
  GC gc_;
  XImage* image_;
  std::uint32_t width_, height_;
};

// A compositing manager announces itself by owning a selection named after the screen,
// _NET_WM_CM_S0 for screen 0.
bool has_compositor(Display* display, int screen) {
  std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  Atom selection = XInternAtom(display, name.c_str(), False);
  return XGetSelectionOwner(display, selection) != None;
}

bool has_input_shapes(Display* display) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XShapeQueryExtension(display, &event_base, &error_base)) return false;
  if (!XShapeQueryVersion(display, &major, &minor)) return false;
  // Input shapes came with version 1.1 of the SHAPE extension; 1.0 shapes only what is visible.
  return major > 1 || (major == 1 && minor >= 1);
}

// A 32-bit TrueColor visual whose pixels are our A, R, G, B words.
bool argb_visual(Display* display, int screen, XVisualInfo& info) {
  if (!XMatchVisualInfo(display, screen, 32, TrueColor, &info)) return false;
  // These masks match the words packed by shade_rows, so the pixels need no conversion.
  return info.red_mask == 0xFF0000 && info.green_mask == 0xFF00 && info.blue_mask == 0xFF;
}

void set_atom_list(Display* display, Window window, const char* property, std::initializer_list<const char*> values) {
  // Xlib expects format 32 property data as an array of longs, even where a long has 64 bits; Atom
  // has that size.
  std::vector<Atom> atoms;
  for (const char* v : values) atoms.push_back(XInternAtom(display, v, False));
  XChangeProperty(display, window, XInternAtom(display, property, False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

}  // namespace

std::unique_ptr<SplashSurface> open_splash_surface(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                   std::uint32_t height) {
  // X window coordinates are signed 16-bit, and a zero size is a protocol error.
  if (width == 0 || height == 0 || width > 32767 || height > 32767) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  const int screen = DefaultScreen(display);
  XVisualInfo info{};
  if (!has_compositor(display, screen) || !argb_visual(display, screen, info) || !has_input_shapes(display)) {
    XCloseDisplay(display);
    return nullptr;
  }
  const Window root = RootWindow(display, screen);
  Colormap colormap = XCreateColormap(display, root, info.visual, AllocNone);

  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // no window manager: no frame, no focus, no taskbar entry
  attributes.colormap = colormap;
  // With a depth of 32 under a root of another depth, border and colour map must be given
  // explicitly: inheriting them makes the creation fail with BadMatch.
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;  // transparent until the first frame
  attributes.event_mask = 0;
  Window window =
      XCreateWindow(display, root, x, y, width, height, 0, 32, InputOutput, info.visual,
                    CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
  if (!window) {
    XFreeColormap(display, colormap);
    XCloseDisplay(display);
    return nullptr;
  }
  // Names, hints, window type and input shape are all in place before show() maps the window, so
  // it never appears without them.
  XStoreName(display, window, splash_class);
  XClassHint class_hint{const_cast<char*>(splash_class), const_cast<char*>(splash_class)};
  XSetClassHint(display, window, &class_hint);
  XWMHints wm_hints{};
  wm_hints.flags = InputHint;
  wm_hints.input = False;
  XSetWMHints(display, window, &wm_hints);
  set_atom_list(display, window, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_SPLASH"});
  set_atom_list(display, window, "_NET_WM_STATE",
                {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
  // An empty input shape: clicks reach the windows beneath.
  XShapeCombineRectangles(display, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);

  GC gc = XCreateGC(display, window, 0, nullptr);
  // Zeroed memory is fully transparent in premultiplied form.
  auto* memory = static_cast<char*>(std::calloc(std::size_t{width} * height, 4));
  XImage* image = memory ? XCreateImage(display, info.visual, 32, ZPixmap, 0, memory, width, height, 32,
                                        static_cast<int>(width * 4))
                         : nullptr;
  if (!image) {
    // A failed XCreateImage does not take over the buffer, so it is freed by hand; free accepts
    // null if the allocation was what failed.
    std::free(memory);
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XFreeColormap(display, colormap);
    XCloseDisplay(display);
    return nullptr;
  }
  // The pixels are 32-bit words in this machine's order; Xlib swaps for the server.
  image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  // Waits until the server has handled the whole set-up before the surface is handed out.
  XSync(display, False);
  return std::make_unique<X11Surface>(display, colormap, window, gc, image, width, height);
}

}  // namespace zelk::splash
