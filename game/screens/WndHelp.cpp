/*
 * Builds the help screen and drives its arrows. The constructor reads the help document from a
 * program resource, puts the build number into it and loads it into a HelpBox. Each arrow handler
 * moves the box, sets which arrows are enabled from the box's new page and scroll state, then
 * repaints the whole screen. BACK and the back key both play the click sound and end the modal
 * with 1.
 */
#include "game/screens/WndHelp.h"

#include "game/SoundWrapper.h"
#include "game/screens/HelpBox.h"
#include "game/screens/ScreenBasics.h"
#include "game/screens/ScreenContext.h"
#include "game/screens/TunningButton.h"
#include "platform/resources.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "ui/AppButton.h"
#include "ui/AppImage.h"

namespace {

constexpr wchar_t kPlaceholder[] = L"/*b##*/";
// The build number is read into a buffer of ten characters.
constexpr size_t kBuildLength = 9;
constexpr int32_t kMargin = 20;

}  // namespace

std::wstring WndHelp::loadDocumentText(std::wstring build) {
  std::span<const uint8_t> data = plat::findResource("XML", kDocumentResource);
  std::wstring text;
  text.reserve(data.size() / 2);
  // Each pair of bytes is one little-endian character, so bytes 0x41 0x00 give L'A'. An odd last
  // byte is dropped, and a missing or empty resource gives an empty text, in which insertBuild
  // finds nothing to replace.
  for (size_t at = 0; at + 1 < data.size(); at += 2) {
    text.push_back(static_cast<wchar_t>(data[at] | (data[at + 1] << 8)));
  }
  // A longer build string is cut to its first nine characters.
  if (build.size() > kBuildLength) {
    build.resize(kBuildLength);
  }
  insertBuild(text, build);
  return text;
}

void WndHelp::insertBuild(std::wstring& text, const std::wstring& build) {
  // Only the first match is replaced; a text without the placeholder comes back unchanged.
  const size_t at = text.find(kPlaceholder);
  if (at != std::wstring::npos) {
    text.replace(at, std::char_traits<wchar_t>::length(kPlaceholder), build);
  }
}

WndHelp::WndHelp(ScreenContext& context, PimElement* owner) : WndCompositor(context, 4, owner) {
  addComponent(1, new AppImage(kBackground, 0, 0, 240, 320, skinImage("GameBackground"), nullptr));

  addTitleBar(kTitle, "wndHelpTitle", L"HELP", 1, -1);

  arrow(kScrollLeft, "wndHelpScrollLeft")->setNotify(this, onScrollLeft);
  arrow(kScrollRight, "wndHelpScrollRight")->setNotify(this, onScrollRight);
  arrow(kScrollUp, "wndHelpScrollUp")->setNotify(this, onScrollUp);
  arrow(kScrollDown, "wndHelpScrollDown")->setNotify(this, onScrollDown);
  // The document opens on its first page at the top, so there is nothing to go back to or scroll
  // up to.
  enable(kScrollLeft, false);
  enable(kScrollUp, false);

  addEmbossedButton(kBack, "wndHelpBack", L"BACK", onBack);

  RECT area = skinRect("wndHelpBox");
  box_ = new HelpBox(kHelpBox, area.left, area.top, rectWidth(area), rectHeight(area), kMargin);
  ScreenContext* app = &context;
  box_->setBackground(app ? app->skinMain() : nullptr, "wndHelpBox", 100);
  addComponent(3, box_);
  const std::wstring document = loadDocumentText(context.tableText(kBuildString));
  box_->loadDocument(document.data(), document.size());
  // Down and right depend on the loaded document, so they can only be set after loadDocument.
  if (!box_->canScrollDown()) {
    enable(kScrollDown, false);
  }
  enable(kScrollRight, box_->getPageCount() >= 1);
}

WndHelp::~WndHelp() = default;

TunningButton* WndHelp::arrow(uint32_t id, const char* entry) {
  RECT at = skinRect(entry);
  const std::string name = entry;
  auto* button = new TunningButton(id, at.left, at.top, rectWidth(at), rectHeight(at), nullptr);
  button->setNormalImage(skinImage(entry));
  // The pushed and disabled images come from the entry name with a suffix: wndHelpScrollLeft gives
  // wndHelpScrollLeftActive and wndHelpScrollLeftDisabled.
  button->setPushedImage(skinImage((name + "Active").c_str()));
  button->setDisabledImage(skinImage((name + "Disabled").c_str()));
  button->setColourKey(skinKey(entry));
  addComponent(2, button);
  return button;
}

void WndHelp::enable(uint32_t id, bool enabled) {
  if (PimComponent* component = findComponent(id)) {
    // setDisabled takes 1 to disable and 0 to enable; an id with no component is ignored.
    component->setDisabled(enabled ? 0 : 1);
  }
}

void WndHelp::click() {
  if (ScreenContext* app = &context()) {
    app->play(SoundWrapper::EFFECT_CLICK);
  }
}

uint32_t WndHelp::paint(PimPainter* painter) { return WndCompositor::paint(painter); }

uint32_t WndHelp::onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  if (message == PIM_WM_SHOWING) {
    pimFlushInput();
  }
  return WndCompositor::onMessage(app, message, wParam, lParam, handled);
}

uint32_t WndHelp::onKeyBack(PimApp*, bool pressed) {
  // The screen closes when the key is released, not when it is pressed, and both events report
  // handled.
  if (!pressed) {
    click();
    endModal(1, 1);
  }
  return 1;
}

uint32_t WndHelp::onScrollLeft(void* screen, PimApp*, PimComponent*, uint32_t) {
  auto* self = static_cast<WndHelp*>(screen);
  self->click();
  HelpBox* box = self->box_;
  box->previousPage(pimPainter(), false);
  // Going back a page keeps right enabled and enables left only past the first page; up is
  // disabled because the new page shows from its top.
  self->enable(kScrollLeft, box->getCurrentPage() >= 1);
  self->enable(kScrollRight, true);
  self->enable(kScrollUp, false);
  self->enable(kScrollDown, box->canScrollDown());
  self->paint(pimPainter());
  return 1;
}

uint32_t WndHelp::onScrollRight(void* screen, PimApp*, PimComponent*, uint32_t) {
  auto* self = static_cast<WndHelp*>(screen);
  self->click();
  HelpBox* box = self->box_;
  box->nextPage(pimPainter(), false);
  self->enable(kScrollLeft, true);
  // Right stays enabled only while a later page exists: with 3 pages and current page 2, 2 > 2
  // fails and right is disabled.
  self->enable(kScrollRight, box->getPageCount() - 1 > box->getCurrentPage());
  self->enable(kScrollUp, false);
  self->enable(kScrollDown, box->canScrollDown());
  self->paint(pimPainter());
  return 1;
}

uint32_t WndHelp::onScrollUp(void* screen, PimApp*, PimComponent*, uint32_t) {
  auto* self = static_cast<WndHelp*>(screen);
  self->click();
  HelpBox* box = self->box_;
  box->scrollUp(pimPainter(), false);
  // After scrolling up there is content below, so down is enabled; up follows whether the box can
  // still scroll up.
  self->enable(kScrollDown, true);
  self->enable(kScrollUp, box->canScrollUp());
  self->paint(pimPainter());
  return 1;
}

uint32_t WndHelp::onScrollDown(void* screen, PimApp*, PimComponent*, uint32_t) {
  auto* self = static_cast<WndHelp*>(screen);
  self->click();
  HelpBox* box = self->box_;
  box->scrollDown(pimPainter(), false);
  self->enable(kScrollUp, true);
  self->enable(kScrollDown, box->canScrollDown());
  self->paint(pimPainter());
  return 1;
}

uint32_t WndHelp::onBack(void* screen, PimApp*, PimComponent*, uint32_t) {
  auto* self = static_cast<WndHelp*>(screen);
  self->click();
  self->endModal(1, 1);
  return 1;
}
