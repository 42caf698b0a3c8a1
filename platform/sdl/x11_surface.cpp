/*
 * Draws into an X shared-memory image and copies areas of it to an SDL window without a round
 * trip. create accepts only a local server that offers shared memory and a 24- or 32-bit
 * 0x00RRGGBB visual. image() rebuilds the image, segment and attachment whenever the size changes,
 * and send() queues copies and flushes. Resources owns what must be freed, in the order the server
 * needs.
 */
#include "platform/sdl/x11_surface.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace plat::detail {

// The display and window belong to SDL and are never closed here; the GC, image and segment are
// freed by this struct.
struct X11ShmSurface::Resources {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  // Set only after the server accepted XShmAttach; send() draws nothing without it.
  bool attached = false;

  ~Resources() {
    releaseImage();
    if (gc) XFreeGC(display, gc);
  }

  void releaseImage() {
    if (attached) {
      XShmDetach(display, &segment);
      // The server must let go of the memory before it goes.
      XSync(display, False);
      attached = false;
    }
    if (image) {
      image->data = nullptr;  // not XDestroyImage's to free
      XDestroyImage(image);
      image = nullptr;
    }
    // A null address means nothing was mapped and -1 means shmat failed; neither may go to shmdt.
    if (segment.shmaddr && segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
    segment = XShmSegmentInfo{};
  }
};

namespace {

// An X error while attaching (a server that cannot reach our memory) must not
// end the program, as Xlib's default handler would.
bool attachFailed = false;
// image() clears attachFailed before the synced attach and reads it afterwards.
int noteAttachError(Display*, XErrorEvent*) {
  attachFailed = true;
  return 0;
}

// Names such as ":0" or "unix:0" reach a local socket while "host:0" does not, and shared memory
// needs the server on this machine.
bool localDisplay(Display* display) {
  const char* name = XDisplayString(display);
  return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

}  // namespace

std::unique_ptr<X11ShmSurface> X11ShmSurface::create(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  auto resources = std::make_unique<Resources>();
  resources->display = info.info.x11.display;
  resources->window = info.info.x11.window;
  if (!localDisplay(resources->display) || !XShmQueryExtension(resources->display)) return nullptr;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(resources->display, resources->window, &attributes) || !attributes.visual) return nullptr;
  const Visual* visual = attributes.visual;
  // Only 32-bit words laid out as 0x00RRGGBB are accepted, so callers write pixels with no
  // conversion.
  if ((attributes.depth != 24 && attributes.depth != 32) || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
    return nullptr;
  }
  resources->visual = attributes.visual;
  resources->depth = attributes.depth;
  resources->gc = XCreateGC(resources->display, resources->window, 0, nullptr);
  if (!resources->gc) return nullptr;
  return std::unique_ptr<X11ShmSurface>(new X11ShmSurface(std::move(resources)));
}

X11ShmSurface::X11ShmSurface(std::unique_ptr<Resources> resources) : resources_(std::move(resources)) {}

X11ShmSurface::~X11ShmSurface() = default;

std::optional<SurfaceView> X11ShmSurface::image(int width, int height, bool* fresh) {
  Resources& r = *resources_;
  *fresh = false;
  if (width <= 0 || height <= 0) return std::nullopt;
  // At the same size the attached image is reused and fresh stays false.
  if (r.image && r.image->width == width && r.image->height == height) {
    return SurfaceView{reinterpret_cast<uint8_t*>(r.image->data), r.image->bytes_per_line, width, height};
  }
  r.releaseImage();
  r.image = XShmCreateImage(r.display, r.visual, static_cast<unsigned>(r.depth), ZPixmap, nullptr, &r.segment,
                            static_cast<unsigned>(width), static_cast<unsigned>(height));
  // Our pixels are 32-bit words in the processor's (little-endian) order.
  if (!r.image || r.image->bits_per_pixel != 32 || r.image->byte_order != LSBFirst) {
    r.releaseImage();
    return std::nullopt;
  }
  // Each row may be padded; width 100 at 32 bits gives 400 bytes a row, and height 50 then gives
  // 20000 bytes.
  const size_t bytes = static_cast<size_t>(r.image->bytes_per_line) * static_cast<size_t>(height);
  r.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (r.segment.shmid < 0) {
    r.releaseImage();
    return std::nullopt;
  }
  r.segment.shmaddr = static_cast<char*>(shmat(r.segment.shmid, nullptr, 0));
  r.segment.readOnly = False;
  if (r.segment.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(r.segment.shmid, IPC_RMID, nullptr);
    r.releaseImage();
    return std::nullopt;
  }
  r.image->data = r.segment.shmaddr;
  // Earlier requests are synced first so that their errors are not blamed on the attach.
  XSync(r.display, False);
  attachFailed = false;
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(noteAttachError);
  // The comma operator syncs before attachFailed is read, so any attach error has already been
  // noted.
  const bool attached = XShmAttach(r.display, &r.segment) && (XSync(r.display, False), !attachFailed);
  XSetErrorHandler(previous);
  // Marked for removal now, the segment goes with the last process that
  // holds it, even if this one is killed.
  shmctl(r.segment.shmid, IPC_RMID, nullptr);
  if (!attached) {
    r.releaseImage();
    return std::nullopt;
  }
  r.attached = true;
  *fresh = true;
  return SurfaceView{reinterpret_cast<uint8_t*>(r.image->data), r.image->bytes_per_line, width, height};
}

void X11ShmSurface::send(std::span<const RECT> areas) {
  Resources& r = *resources_;
  if (!r.attached) return;
  for (const RECT& area : areas) {
    // Areas are inclusive: left 10 to right 19 copies 10 columns, to the same place in the window;
    // False asks for no completion event.
    XShmPutImage(r.display, r.window, r.gc, r.image, static_cast<int>(area.left), static_cast<int>(area.top),
                 static_cast<int>(area.left), static_cast<int>(area.top),
                 static_cast<unsigned>(area.right - area.left + 1), static_cast<unsigned>(area.bottom - area.top + 1),
                 False);
  }
  // XFlush sends the requests without waiting for the server, unlike XSync.
  XFlush(r.display);
}

}  // namespace plat::detail
