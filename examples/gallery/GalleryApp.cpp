// saltrun-gallery: one screen with every widget of the component toolkit,
// built from the game's skin container 102 and its bitmap fonts. Tap the
// "MESSAGE" button (or press M) to open a modal message box over it.
//
// SALTRUN_GALLERY_SHOTS=<folder> writes gallery.png and
// gallery-message-box.png there, then ends (for the headless backend).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "game/GameFonts.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimFontBuffer.h"
#include "graphics/PimPainterDisplay.h"
#include "graphics/PimSkinStore.h"
#include "platform/display.h"
#include "platform/unicode.h"
#include "platform/window.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "ui/AppButton.h"
#include "ui/AppCheckBox.h"
#include "ui/AppHotZone.h"
#include "ui/AppImage.h"
#include "ui/AppImageAnimation.h"
#include "ui/AppImageAntiAlias.h"
#include "ui/AppMessageBox.h"
#include "ui/AppSlider.h"
#include "ui/AppText.h"
#include "ui/PimCompositor.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr UINT kShootScreen = WM_USER + 0x100;
constexpr UINT kShootMessageBox = WM_USER + 0x101;

// Component ids run from 1 in order; the four state captions take 100 to 103, outside this list,
// and kStatus is the line that notified() and openMessageBox() rewrite.
enum Id : uint32_t {
  kBackground = 1,
  kTitle,
  kSpinNormal,
  kSpinHighlighted,
  kSpinPressed,
  kSpinDisabled,
  kCheckBox,
  kSlider,
  kHotZone,
  kHotZoneLabel,
  kTextLeft,
  kTextCentre,
  kTextRight,
  kTextSystem,
  kAnimation,
  kSmoothed,
  kMessageButton,
  kStatus,
};

// Holds the store loaded from skin container 102 and four fonts cut from its images. GalleryScreen
// keeps a reference to it, and GalleryApp holds it as a member.
struct Skin {
  PimSkinStore store;
  std::unique_ptr<PimFontBuffer> textFont;
  std::unique_ptr<PimFontBuffer> menuFont;
  std::unique_ptr<PimFontBuffer> buttonFont;
  std::unique_ptr<PimFontBuffer> buttonFontPushed;

  // One of the game's fonts, as the game's font table describes it.
  std::unique_ptr<PimFontBuffer> font(const char* name) {
    // The table entry names the colour-key entry and gives the UTF-8 alphabet (widened here) and
    // the separator. The key starts at 0xFFFFFFFF before the lookup.
    const GameFont* font = findGameFont(name);
    COLORREF key = 0xFFFFFFFF;
    store.getColorKey(font->keyEntry, key);
    return std::make_unique<PimFontBuffer>(store.getImage(name), plat::utf8ToWide(font->alphabet), font->separator,
                                           key);
  }
  // The fonts are built only after the store loads, because they take their images from it; on
  // failure they stay null.
  bool load() {
    if (!store.load(pimInstance(), 102)) {
      return false;
    }
    textFont = font("wndMessageBoxTextFont");
    menuFont = font("MMFont");
    buttonFont = font("wndMessageBoxButtonsFont");
    buttonFontPushed = font("wndMessageBoxButtonsFontPushed");
    return true;
  }
  COLORREF key(const char* name) {
    COLORREF value = 0xFFFFFFFF;
    store.getColorKey(name, value);
    return value;
  }
};

class GalleryScreen : public PimCompositor {
public:
  // build() runs in the constructor, so every component exists before show(). An empty shots
  // string means interactive use.
  GalleryScreen(Skin& skin, std::string shots)
      : PimCompositor(0x100, 0, 0, kWidth, kHeight, nullptr), skin_(skin), shots_(std::move(shots)) {
    build();
  }

  uint32_t onMessage(PimApp*, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override {
    switch (message) {
      // Paints everything, then marks the window valid so that the same paint is not asked for
      // again.
      case WM_PAINT:
        paint(pimPainter());
        plat::validateRect(pimMainWindow(), nullptr);
        *handled = 1;
        return 0;
      case PIM_WM_NOTIFY:
        // The low 16 bits of wParam carry the component id, and lParam the component itself.
        notified(static_cast<uint32_t>(wParam & 0xFFFF), reinterpret_cast<PimComponent*>(lParam));
        *handled = 1;
        return 0;
      case WM_KEYUP:
        if (wParam == 'M') {
          openMessageBox();
          *handled = 1;
        }
        return 0;
      case kShootMessageBox:
        shootMessageBox();
        *handled = 1;
        return 0;
      // Saves the posed screen first, then opens the box. openMessageBox posts kShootMessageBox
      // before its modal loop, so the second picture is taken while the box is showing.
      case kShootScreen:
        save("gallery.png");
        openMessageBox();
        *handled = 1;
        return 0;
      default:
        return 0;
    }
  }

private:
  PimBitmap* image(const char* name) { return skin_.store.getImage(name); }

  AppText* label(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const wchar_t* text,
                 UINT format, PimFont* font) {
    auto* created = new AppText(id, x, y, width, height, nullptr);
    created->setText(text);
    created->setTextFormat(format);
    created->setFont(font);
    return created;
  }

  // All four buttons sit at y 44, 59 × 48. The highlight state borrows the stop-spin active image.
  AppButton* spin(uint32_t id, int32_t x) {
    auto* button = new AppButton(id, x, 44, 59, 48, nullptr);
    button->setNormalImage(image("wndGameStandaloneSpin"));
    button->setPushedImage(image("wndGameStandaloneSpinActive"));
    button->setDisabledImage(image("wndGameStandaloneSpinDisable"));
    button->setHighlightImage(image("wndGameStandaloneStopSpinActive"));
    button->setColourKey(skin_.key("wndGameStandaloneSpin"));
    return button;
  }

  // Layers: 0 for the backdrop, 10 for the title, 20 for the widgets and 30 for the captions drawn
  // over them.
  void build() {
    // A one-pixel-wide velvet gradient, stretched over the screen.
    backdrop_ = PimBitmap::createHeap(1, kHeight, 3);
    for (int32_t y = 0; y < kHeight; ++y) {
      // Integer division makes the top darkest-to-brightest step coarse: y 0 gives shade 90,
      // RGB(120, 22, 45); y 319 gives 40 + 50·1/320 = 40, RGB(70, 10, 20).
      int32_t shade = 40 + 50 * (kHeight - y) / kHeight;
      backdrop_->setPixel(0, y, RGB(shade + 30, shade / 4, shade / 2));
    }
    addComponent(0, new AppImage(kBackground, 0, 0, kWidth, kHeight, backdrop_.get(), nullptr));
    addComponent(10, label(kTitle, 0, 6, kWidth, 20, L"TOOLKIT", 5, skin_.menuFont.get()));

    // Buttons: normal, highlighted (pen over it), pressed (pen held) and disabled.
    const int32_t columns[] = {1, 61, 121, 181};
    uint32_t ids[] = {kSpinNormal, kSpinHighlighted, kSpinPressed, kSpinDisabled};
    for (int index = 0; index < 4; ++index) {
      addComponent(20, spin(ids[index], columns[index]));
    }
    // The disabled button is found again by id after it is added, since addComponent took
    // ownership of it.
    findComponent(kSpinDisabled)->setDisabled(1);
    const wchar_t* states[] = {L"normal", L"over", L"pressed", L"off"};
    for (int index = 0; index < 4; ++index) {
      // The captions sit at y 92, just below the buttons (44 + 48).
      addComponent(30, label(100 + index, columns[index], 92, 59, 14, states[index], 5, skin_.textFont.get()));
    }

    auto* box = new AppCheckBox(kCheckBox, 4, 110, 90, 64, nullptr);
    box->setNormalImage(image("wndOptionsSoundCheckbox"));
    box->setPushedImage(image("wndOptionsSoundCheckboxActive"));
    box->setColourKey(skin_.key("wndOptionsSoundCheckbox"));
    box->setChecked(true);
    addComponent(20, box);

    addComponent(20, new AppImageAntiAlias(kSmoothed, 100, 114, 44, 56, image("musControl1"), nullptr));
    static_cast<AppImage*>(findComponent(kSmoothed))->setColourKey(skin_.key("musControl1"));

    auto* animation = new AppImageAnimation(kAnimation, 160, 126, 24, 24, nullptr);
    for (const char* name : {"wndConnectionProgressRed1", "wndConnectionProgressRed2", "wndConnectionProgressRed3",
                             "wndConnectionProgressRed4", "wndConnectionProgressRed5",
                             "wndConnectionProgressRed6"}) {
      // Six frames at 150 ms each. The animation is started only after it has been added to the
      // screen.
      animation->addFrame(image(name));
    }
    animation->setColourKey(skin_.key("wndConnectionProgressRed1"));
    animation->setInterval(150);
    addComponent(20, animation);
    animation->start();

    auto* slider = new AppSlider(kSlider, 36, 180, 168, 22, nullptr);
    slider->setImages(image("wndOptionsSoundVolumeBackground"), image("wndOptionsSoundVolume"));
    slider->setActiveImages(image("wndOptionsSoundVolumeBackground"), image("wndOptionsSoundVolume"));
    slider->setColourKey(skin_.key("wndOptionsSoundVolume"));
    slider->setMaximum(8);
    slider->setValue(5);
    addComponent(20, slider);

    // The hot zone has no image; only the "zone" caption placed over it shows where it is.
    addComponent(20, new AppHotZone(kHotZone, 196, 110, 40, 64, nullptr));
    addComponent(30, label(kHotZoneLabel, 192, 150, 48, 14, L"zone", 5, skin_.textFont.get()));

    addComponent(30, label(kTextLeft, 8, 208, 224, 14, L"Left aligned text", 4, skin_.textFont.get()));
    addComponent(30, label(kTextCentre, 8, 222, 224, 14, L"Centred text", 5, skin_.textFont.get()));
    addComponent(30, label(kTextRight, 8, 236, 224, 14, L"Right aligned text", 6, skin_.textFont.get()));
    auto* system = label(kTextSystem, 8, 250, 224, 28, L"Wrapped text in the system font, two lines at most.", 1,
                         nullptr);
    system->setTextColour(RGB(255, 230, 160));
    addComponent(30, system);

    // The pushed state reuses the OK image, so pressing the button shows no change.
    auto* open = new AppButton(kMessageButton, 90, 282, 60, 18, nullptr);
    open->setNormalImage(image("wndMessageboxButtonOK"));
    open->setPushedImage(image("wndMessageboxButtonOK"));
    open->setColourKey(skin_.key("wndMessageboxButtonOK"));
    addComponent(20, open);
    addComponent(30, label(kStatus, 0, 302, kWidth, 16, L"Tap a widget", 5, skin_.textFont.get()));
  }

  // The message button opens the box. The slider and check box report their current state, and any
  // other id is shown as a number.
  void notified(uint32_t id, PimComponent*) {
    wchar_t text[64];
    if (id == kMessageButton) {
      openMessageBox();
      return;
    }
    if (id == kSlider) {
      std::swprintf(text, 64, L"Slider value %d", static_cast<AppSlider*>(findComponent(kSlider))->value());
    } else if (id == kCheckBox) {
      std::swprintf(text, 64, L"Check box %ls",
                    static_cast<AppCheckBox*>(findComponent(kCheckBox))->checked() ? L"on" : L"off");
    } else {
      std::swprintf(text, 64, L"Clicked %u", id);
    }
    static_cast<AppText*>(findComponent(kStatus))->setText(text);
    pimRepaint(nullptr);
  }

  // The box is a local object whose doModal runs a nested loop. shooter_ points at it only for
  // that call, so shootMessageBox does nothing at any other time. In shot mode the WM_CLOSE posted
  // afterwards ends the program once both pictures exist.
  void openMessageBox() {
    AppMessageBox box(0x200, 10, 70, 220, 180, 0, this);
    box.addComponent(AppMessageBox::kBackgroundLayer,
                     new AppImage(1, 0, 0, 220, 180, image("wndMessagebox"), nullptr));
    static_cast<AppImage*>(box.findComponent(1))->setColourKey(skin_.key("wndMessagebox"));
    box.setText(16, 40, 188, 70, L"Play another round? Press Y or N.", 0, 5);
    static_cast<AppText*>(box.findComponent(AppMessageBox::kTextId))->setFont(skin_.textFont.get());
    box.addButton(6, 30, 140, &skin_.store, "wndMessageboxButtonYes", "wndMessageboxButtonYes", 'Y');
    box.addButton(7, 130, 140, &skin_.store, "wndMessageboxButtonNo", "wndMessageboxButtonNo", 'N');
    box.setAnimation(98, 110, &skin_.store, 150,
                     {"wndConnectionProgressRed1", "wndConnectionProgressRed2", "wndConnectionProgressRed3",
                      "wndConnectionProgressRed4", "wndConnectionProgressRed5", "wndConnectionProgressRed6"});
    box.startAnimation();
    if (!shots_.empty()) {
      pimPostMessage(kShootMessageBox, 0, 0);
    }
    shooter_ = &box;
    // Blocks here until the box ends; the result is then shown on the status line.
    int32_t result = box.doModal(0xFFFFFFFF);
    shooter_ = nullptr;
    wchar_t text[64];
    std::swprintf(text, 64, L"Message box returned %d", result);
    static_cast<AppText*>(findComponent(kStatus))->setText(text);
    pimRepaint(nullptr);
    if (!shots_.empty()) {
      pimPostMessage(WM_CLOSE, 0, 0);
    }
  }

public:
  // Called for the message-box picture while its loop runs.
  void shootMessageBox() {
    // Only acts while a box is open. It repaints and saves, then ends the box's loop so that
    // openMessageBox can continue.
    if (shooter_) {
      pimRepaint(nullptr);
      save("gallery-message-box.png");
      shooter_->endModal(0, 1);
    }
  }
  void save(const char* name) {
    // Repaints first so the file holds the current state. A failed write is only reported on
    // stderr, and the run goes on.
    pimRepaint(nullptr);
    std::string path = shots_ + "/" + name;
    if (!plat::saveFramePng(path)) {
      std::fprintf(stderr, "saltrun-gallery: could not write %s\n", path.c_str());
    }
  }
  // Shows the button states that need a pen: one under the pen, one held down.
  void pose() {
    // A pen-enter highlights one button. A pen-down at (141, 64) falls inside the third button (x
    // 121–179, y 44–91), and no release follows, so it stays pressed for the picture.
    pimSendToElement(findComponent(kSpinHighlighted), PIM_WM_PENENTER, 0, 0, nullptr);
    uint32_t handled = 0;
    POINT pressedAt{121 + 20, 44 + 20};
    handleMessage(pimApp(), WM_LBUTTONDOWN, 0, MAKELPARAM(pressedAt.x, pressedAt.y), &handled);
  }

private:
  Skin& skin_;
  std::string shots_;
  std::unique_ptr<PimBitmap> backdrop_;
  AppMessageBox* shooter_ = nullptr;
};

class GalleryApp : public PimApp {
public:
  void configure(PimWindowSettings& settings, PimAppInfo& info) override {
    settings.title = L"Saltrun toolkit gallery";
    settings.className = L"SaltrunGallery";
    settings.width = kWidth;
    settings.height = kHeight;
    std::swprintf(info.name, sizeof info.name / sizeof info.name[0], L"Saltrun gallery");
  }

  // Exits at once without a frame buffer. If the skin is missing, it posts WM_CLOSE and returns
  // with no screen created.
  void initialize(const PimDisplayProperties& display) override {
    if (!plat::gxBeginDraw()) {
      // Without a display there is nothing to show or touch: end at once, and
      // as a failure, so that whoever started us knows (the platform said why).
      std::fprintf(stderr, "%s: cannot run without a display\n", "saltrun-gallery");
      std::exit(EXIT_FAILURE);
    }
    setPainter(new PimPainterDisplay(display, windowSettings().width, windowSettings().height,
                                     designOrientation()));
    if (!skin_.load()) {
      std::fprintf(stderr, "saltrun-gallery: the skin container 102 is missing\n");
      pimPostMessage(WM_CLOSE, 0, 0);
      return;
    }
    // A null result (variable unset) means an interactive run. Any value set, even an empty one,
    // poses the buttons and starts the shots.
    const char* shots = std::getenv("SALTRUN_GALLERY_SHOTS");
    auto* screen = new GalleryScreen(skin_, shots ? shots : "");
    screen_ = screen;
    screen->show();
    if (shots) {
      // pose() runs before kShootScreen is posted, so the first picture shows the highlighted and
      // pressed states.
      screen->pose();
      pimPostMessage(kShootScreen, 0, 0);
    }
  }

  void shutdown() override {}

private:
  Skin skin_;
  GalleryScreen* screen_ = nullptr;  // owned by the shell as the current screen
};

// A static object that hands the shell a factory for the application.
PimAppRegistration registration([]() -> PimApp* { return new GalleryApp; });

}  // namespace
