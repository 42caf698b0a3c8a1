// The game's bitmap fonts in skin container 102, in creation order: each
// font's entry name, its alphabet (UTF-8, exact, trailing space included),
// the colour that separates its glyphs, and the entry whose colour key it
// takes. assets/fonts/fonts.txt paints the same fonts; a test keeps the two
// in step.
#pragma once

#include <string_view>

#include "platform/wintypes.h"

struct GameFont {
  const char* name;
  const char* alphabet;
  COLORREF separator;
  const char* keyEntry;
};

inline constexpr GameFont kGameFonts[] = {
    {"wndMessageBoxTextFont",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/-+()?.=<>:,!'$\xE2\x84\xA2% ", 0xFC00,
     "wndMessageBoxTextFont"},
    {"MMFont", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xF8, "MMFont"},
    {"MMFontPushed", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xFC00, "MMFontPushed"},
    {"MMFontDisable", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xFC00, "MMFontDisable"},
    {"Numbers", "0123456789$. ", 0xF8, "Numbers"},
    // The title font takes the number font's colour key.
    {"TitleFont", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0, "Numbers"},
    {"ButtonsFont", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xF8, "ButtonsFont"},
    {"SmallFont", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xFC00, "SmallFont"},
    {"GBFont", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xFC00, "GBFont"},
    {"GBbuttonsFont", "BETONSPI ", 0xFC00, "GBbuttonsFont"},
    {"GBbuttonsFontPushed", "BETONSPI ", 0xFC00, "GBbuttonsFontPushed"},
    {"GBbuttonsFontDisable", "BETONSPI ", 0xFC00, "GBbuttonsFontDisable"},
    {"GBMaxBetbuttonsFont", "BETMAX ", 0xFC00, "GBMaxBetbuttonsFont"},
    {"GBMaxBetbuttonsFontPushed", "MAXBET ", 0xFC00, "GBMaxBetbuttonsFontPushed"},
    {"GBMaxBetbuttonsFontDisable", "BETMAX ", 0xFC00, "GBMaxBetbuttonsFontDisable"},
    {"GBNumbers", "0123456789.$ ", 0xFC00, "GBNumbers"},
    {"GBWinTableFont", "0123456789 ", 0xFC00, "GBWinTableFont"},
    {"WinTableFont", "ANY3 ", 0xFC00, "WinTableFont"},
    {"wndMessageBoxButtonsFont", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xF8, "wndMessageBoxButtonsFont"},
    {"wndMessageBoxButtonsFontPushed", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xF8, "wndMessageBoxButtonsFontPushed"},
    {"FontEmboss", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xFC00, "FontEmboss"},
    {"FontEmbossPush", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xFC00, "FontEmbossPush"},
};

// The font named `name`, or null.
constexpr const GameFont* findGameFont(std::string_view name) {
  for (const GameFont& font : kGameFonts) {
    if (name == font.name) return &font;
  }
  return nullptr;
}
