// WndHelp: the help screen. The rules of the game from the help document
// built into the program, in a HelpBox; the left and right arrows turn the
// pages, up and down scroll the current page (repeating while held), BACK
// ends the screen.
#pragma once

#include <string>

#include "game/screens/WndCompositor.h"

class HelpBox;
class TunningButton;

class WndHelp : public WndCompositor {
public:
  enum Id : uint32_t {
    kBackground = 1,
    kTitle = 2,
    kScrollLeft = 4,
    kScrollRight = 5,
    kScrollUp = 6,
    kScrollDown = 7,
    kBack = 8,
    kHelpBox = 11,
  };
  static constexpr int kDocumentResource = 178;
  static constexpr unsigned kBuildString = 3;

  WndHelp(ScreenContext& context, PimElement* owner);
  ~WndHelp() override;

  uint32_t paint(PimPainter* painter) override;
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;
  uint32_t onKeyBack(PimApp* app, bool pressed) override;

  HelpBox* helpBox() const { return box_; }

  // The document as built into the program, `build` (the build number, cut
  // to its placeholder's length) in place of the first "/*b##*/"; empty when
  // the resource is missing.
  static std::wstring loadDocumentText(std::wstring build);
  // Replaces only the first `placeholder` of `text` by `build`.
  static void insertBuild(std::wstring& text, const std::wstring& build);

  static uint32_t onScrollLeft(void* screen, PimApp* app, PimComponent* component, uint32_t code);
  static uint32_t onScrollRight(void* screen, PimApp* app, PimComponent* component, uint32_t code);
  static uint32_t onScrollUp(void* screen, PimApp* app, PimComponent* component, uint32_t code);
  static uint32_t onScrollDown(void* screen, PimApp* app, PimComponent* component, uint32_t code);
  static uint32_t onBack(void* screen, PimApp* app, PimComponent* component, uint32_t code);

private:
  TunningButton* arrow(uint32_t id, const char* entry);
  void click();
  void enable(uint32_t id, bool enabled);

  HelpBox* box_ = nullptr;
};
