/*
 * Implements the shared behaviour of the full-screen game screens. onMessage routes paint, show
 * and hide, focus, net-queue and key messages, and dispatchKey maps key codes onto the overridable
 * hooks and phoneKey. Focus drives the music: gaining it starts the looping soundtrack when the
 * option is on, and losing it stops and deletes the loop. The loop lives in the ScreenContext, so
 * every screen sees the same one. The static skin helpers read the main skin by entry name, the
 * add helpers build title bars and buttons from them in layer 2, and render plus drawVeiled give
 * fades from one off-screen copy.
 */
#include "game/screens/WndCompositor.h"

#include <algorithm>
#include <vector>

#include "game/G2Options.h"
#include "game/screens/ScreenBasics.h"
#include "game/screens/ScreenContext.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "graphics/PimSkinStore.h"
#include "online/UpdateSession.h"
#include "platform/backdrop.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "sound/PimSoundFragmentLoop.h"
#include "sound/PmWaveOut.h"
#include "ui/AppButton.h"
#include "ui/AppImage.h"
#include "ui/PimLayer.h"
#include "ui/AppTextEx.h"

namespace {

// Handled together with WM_PAINT in onMessage: both paint the screen.
constexpr UINT kEraseBackground = 0x0014;
constexpr int kMusicResource = 174;
constexpr DWORD kMusicLength = 19396;
// startMusic uses this as the split point of the range 0..kMusicLength.
constexpr DWORD kMusicHalf = 9698;

// The screen's background picture (the first picture of its bottom layer)
// as the backdrop of a window larger than the display, at display scale.
void showBackdropOf(PimCompositor* screen) {
  // WndGame puts its background AppImage in layer 1. The first AppImage there that has a picture
  // is used, and a missing layer iterates an empty list.
  PimLayer* layer = screen->findLayer(1);
  PimBitmap* picture = nullptr;
  for (PimComponent* component : layer ? layer->components() : std::vector<PimComponent*>{}) {
    if (auto* image = dynamic_cast<AppImage*>(component); image && image->image()) {
      picture = image->image();
      break;
    }
  }
  // Only 3-byte-per-pixel pictures are converted; with no picture or another depth the backdrop is
  // left untouched.
  if (!picture || picture->bytesPerPixel() != 3) {
    return;
  }
  const plat::GxDisplayProperties display = plat::gxGetDisplayProperties();
  const int32_t shorter = static_cast<int32_t>(std::min(display.width, display.height));
  // The largest whole scale at which the picture's shorter side fits the display's shorter side,
  // at least 1. Example: a 240 by 320 display and a 120 by 160 picture give 240 / 120 = 2, so the
  // backdrop is 240 by 320; a picture larger than the display gives 0, raised to 1.
  const int32_t scale = std::max<int32_t>(1, shorter / std::min(picture->width(), picture->height()));
  const int32_t width = picture->width() * scale;
  const int32_t height = picture->height() * scale;
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Nearest-neighbour enlargement: each source pixel fills a scale by scale block.
      const COLORREF colour = picture->pixel(x / scale, y / scale);
      const uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
      // Packs into 5-6-5 bits, red highest. Example: COLORREF 0x00FF8040 has red 0x40, green 0x80
      // and blue 0xFF, giving 8 << 11 | 32 << 5 | 31 = 0x441F.
      pixels[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
    }
  }
  plat::setFrameBackdrop(pixels.data(), width, height);
}

}  // namespace

WndCompositor::WndCompositor(ScreenContext& context, uint32_t id, PimElement* owner)
    : PimCompositor(id, 0, 0, 240, 320, owner), context_(context) {}

WndCompositor::~WndCompositor() = default;

PimBitmap* WndCompositor::skinImage(const ScreenContext& context, const char* name) {
  PimSkinStore* skin = context.skinMain();
  return skin ? skin->getImage(name) : nullptr;
}

COLORREF WndCompositor::skinKey(const ScreenContext& context, const char* name) {
  COLORREF key = 0xFFFFFFFF;
  if (PimSkinStore* skin = context.skinMain()) {
    skin->getColorKey(name, key);
  }
  return key;
}

RECT WndCompositor::skinRect(const ScreenContext& context, const char* name) {
  PimSkinStore* skin = context.skinMain();
  POINT at{};
  if (!skin || !skin->getPosition(name, at)) {
    return RECT{0, 0, -1, -1};
  }
  PimBitmap* picture = skin->getImage(name);
  if (!picture) {
    // An entry with a position but no picture gives an empty rectangle at that position. Right and
    // bottom are inclusive, so a 10 by 20 picture at 5, 7 gives 5, 7, 14, 26.
    return RECT{at.x, at.y, at.x - 1, at.y - 1};
  }
  return RECT{at.x, at.y, at.x + picture->width() - 1, at.y + picture->height() - 1};
}

PimFont* WndCompositor::skinFont(const ScreenContext& context, const char* name) { return context.font(name); }

void WndCompositor::startMusic(ScreenContext& context) {
  // Returns early while any loop is in the context, including one that has finished by itself,
  // because stopMusic leaves such a loop in place.
  if (context.music()) {
    return;
  }
  auto* music = new PimSoundFragmentLoop();
  if (music->loadResource(context.instance(), kMusicResource, "SOUND", PimSoundFragmentLoop::KIND_OGG)) {
    // The loop gets the whole range first, then its first and second halves appended in that
    // order.
    music->insertFragment(0, kMusicLength);
    music->appendFragment(0, kMusicHalf);
    music->appendFragment(kMusicHalf, kMusicLength);
    music->start();
  }
  // The loop is stored even when the resource failed to load. It is then never started, but
  // startMusic keeps returning early while it is there.
  context.setMusic(music);
}

void WndCompositor::stopMusic(ScreenContext& context) {
  PimSoundFragmentLoop* music = context.music();
  // A loop that has stopped by itself is neither cleared nor deleted, so the context keeps
  // pointing at it.
  if (!music || music->isStopped()) {
    return;
  }
  // The field is cleared before the stop and the delete, so the context never holds the deleted
  // loop.
  context.setMusic(nullptr);
  music->stop(false);
  delete music;
}

void WndCompositor::hideApplication() {
  if (PimApp* app = pimApp()) {
    app->suspend();
  }
}

// Returns null without a painter. Otherwise it paints the whole screen into the painter's canvas
// and copies that into a new heap picture of the painter's size. Rows are copied only when the
// canvas is also 3 bytes per pixel.
std::unique_ptr<PimBitmap> WndCompositor::render() {
  PimPainter* painter = pimPainter();
  if (!painter) {
    return nullptr;
  }
  paint(painter);
  auto picture = PimBitmap::createHeap(painter->width(), painter->height(), 3);
  if (picture && painter->canvas().bytesPerPixel() == 3) {
    for (int32_t y = 0; y < painter->height(); ++y) {
      std::copy_n(painter->canvas().row(y), 3 * painter->width(), picture->row(y));
    }
  }
  return picture;
}

// One beginUpdate/endUpdate bracket over the whole painter, so the picture and the veil appear
// together. An opacity of 0 or less draws the picture alone; WndGame's fade-in passes 100, 90, …
// 0.
void WndCompositor::drawVeiled(PimBitmap* picture, int32_t opacity) {
  PimPainter* painter = pimPainter();
  if (!painter) {
    return;
  }
  RECT whole{0, 0, painter->width() - 1, painter->height() - 1};
  RECT saved;
  painter->beginUpdate(&whole, &saved);
  if (picture) {
    painter->drawImage(0, 0, picture->width(), picture->height(), picture, 0, 0, 0xFFFFFFFF, 100, 1);
  }
  if (opacity > 0) {
    painter->fillRect(0, 0, painter->width() - 1, painter->height() - 1, 0, 0, opacity);
  }
  painter->endUpdate(&saved);
}

uint32_t WndCompositor::homeKey(bool pressed) {
  if (!pressed) {
    hideApplication();
  }
  // Reports the key handled on both press and release.
  return 1;
}

uint32_t WndCompositor::volumeKey(bool up, bool pressed) {
  if (!pressed) {
    // A release is reported unhandled; only the press changes the volume.
    return 0;
  }
  if (up) {
    volumeUp(kVolumeStep);
  } else {
    volumeDown(kVolumeStep);
  }
  plat::playSystemSound("Empty");
  return 1;
}

void WndCompositor::phoneKey(ScreenContext& context, WPARAM key) {
  // The music is stopped for all three keys before anything else.
  stopMusic(context);
  // Only the talk key raises another window: the one titled Phone if it exists, otherwise the
  // current foreground window again.
  if (key == VK_F3) {
    if (HWND phone = plat::findWindow("", "Phone")) {
      plat::setForegroundWindow(phone);
    } else if (HWND foreground = plat::foregroundWindow()) {
      plat::setForegroundWindow(foreground);
    }
  }
  hideApplication();
}

uint32_t WndCompositor::onKeyHome(PimApp*, bool pressed) { return homeKey(pressed); }

uint32_t WndCompositor::onKeyVolumeUp(PimApp*, bool pressed) { return volumeKey(true, pressed); }

uint32_t WndCompositor::onKeyVolumeDown(PimApp*, bool pressed) { return volumeKey(false, pressed); }

bool WndCompositor::dispatchKey(PimApp* app, UINT message, WPARAM key, uint32_t* handled) {
  // Any other message, here WM_KEYUP from onMessage, counts as a release.
  const bool pressed = message == WM_KEYDOWN;
  switch (key) {
    case VK_RIGHT: *handled = onKeyRight(app, pressed); return true;
    case VK_LEFT: *handled = onKeyLeft(app, pressed); return true;
    case VK_UP: *handled = onKeyUp(app, pressed); return true;
    case VK_DOWN: *handled = onKeyDown(app, pressed); return true;
    case VK_RETURN: *handled = onKeyAction(app, pressed); return true;
    case VK_F1: *handled = onKeySoft1(app, pressed); return true;
    case VK_F2: *handled = onKeySoft2(app, pressed); return true;
    // Home and back stop the music on both press and release, before their hook runs and whatever
    // it returns.
    case VK_LWIN:
      stopMusic();
      *handled = onKeyHome(app, pressed);
      return true;
    case VK_ESCAPE:
      stopMusic();
      *handled = onKeyBack(app, pressed);
      return true;
    case VK_F6: *handled = onKeyVolumeUp(app, pressed); return true;
    case VK_F7: *handled = onKeyVolumeDown(app, pressed); return true;
    case VK_F3:
    case VK_F4:
    case kPowerKey:
      phoneKey(context_, key);
      *handled = 1;
      return true;
    default:
      // Unlisted keys leave handled untouched.
      return false;
  }
}

uint32_t WndCompositor::onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM, uint32_t* handled) {
  switch (message) {
    case WM_PAINT:
    case kEraseBackground:
      *handled = paint(pimPainter());
      // The window's update region is validated only while the application is active and not
      // suspended.
      if (app && !app->suspended() && app->active()) {
        plat::validateRect(pimMainWindow(), nullptr);
      }
      return 0;
    case PIM_WM_SHOWING:
      // The backdrop is refreshed before the subclass's onShowing hook runs.
      showBackdropOf(this);
      *handled = onShowing(app);
      return 0;
    case PIM_WM_DIALOGCLOSED:
      // A page over this screen took the backdrop; this screen shows again.
      showBackdropOf(this);
      return 0;
    case PIM_WM_SHOWN:
      *handled = onShown(app);
      return 0;
    case PIM_WM_HIDDEN:
      *handled = onHidden(app);
      return 0;
    case PIM_WM_SETFOCUS: {
      pimSetKeyClick(true);
      // Starts a loop only when the option is on and no loop exists yet.
      if (context_.options().musicOn() && !context_.music()) {
        startMusic();
      }
      // Taken here: a page or box over another screen answers for both, so
      // the screen beneath does not start anything of its own under it.
      *handled = 1;
      return 0;
    }
    case PIM_WM_KILLFOCUS:
      // Stops and deletes the music; handled is left as it was.
      stopMusic();
      pimSetKeyClick(false);
      return 0;
    case PIM_WM_NETQUEUE:
      // One package the net client queued, to the update session.
      context_.updateSession().pump();
      *handled = 1;
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      // The return value of dispatchKey is ignored; onMessage returns 0 in every case.
      dispatchKey(app, message, wParam, handled);
      return 0;
    default:
      return 0;
  }
}

// The bar and its text rectangle share the entry's left edge and size and differ only in their
// vertical shifts. Example: an entry at 0, 30 with barShift 2 and textShift 4 puts the bar at y 32
// and the text at y 34.
AppTextEx* WndCompositor::addTitleBar(uint32_t id, const char* entry, const wchar_t* text, int32_t barShift,
                                      int32_t textShift) {
  RECT bar = skinRect(entry);
  const int32_t width = rectWidth(bar);
  const int32_t height = rectHeight(bar);
  auto* title = new AppTextEx(id, bar.left, bar.top + barShift, width, height, nullptr);
  title->setBackgroundImage(skinImage(entry));
  title->setColourKey(skinKey(entry));
  title->setTextRect(bar.left, bar.top + textShift, width, height);
  title->setText(text);
  title->setFont(skinFont("TitleFont"));
  title->setTextFormat(5);
  addComponent(2, title);
  return title;
}

// Normal, pushed and disabled states share one picture, so only the font marks a pushed or
// disabled button, and both of those use FontEmbossPush.
AppButton* WndCompositor::addEmbossedButton(uint32_t id, const char* entry, const wchar_t* caption,
                                            PimNotifyCallback notify) {
  RECT at = skinRect(entry);
  auto* button = new AppButton(id, at.left, at.top, rectWidth(at), rectHeight(at), nullptr);
  button->setNormalImage(skinImage(entry));
  button->setPushedImage(skinImage(entry));
  button->setDisabledImage(skinImage(entry));
  button->setColourKey(skinKey(entry));
  button->setCaption(caption);
  button->setNormalFont(skinFont("FontEmboss"));
  button->setPushedFont(skinFont("FontEmbossPush"));
  button->setDisabledFont(skinFont("FontEmbossPush"));
  button->setTextFormat(0);
  button->setNotify(this, notify);
  addComponent(2, button);
  return button;
}
