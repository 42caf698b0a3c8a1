// The game's bitmap fonts: each font's name (also the name of its glyph strip
// in skin container 102), alphabet (UTF-8, exact, trailing space included) and
// separator colour, in creation order.
#pragma once

#include "platform/wintypes.h"

struct GameFont {
  const char* name;
  const char* alphabet;
  COLORREF separator;
  // The entry whose colour key the font takes, when not its own.
  const char* keyFrom = nullptr;
};

inline constexpr GameFont kGameFonts[] = {
    {"wndMessageBoxTextFont",
     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/-+()?.=<>$\xE2\x84\xA2% ", 0xFC00},
    {"MMFont", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xF8},
    {"MMFontPushed", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xFC00},
    {"MMFontDisable", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xFC00},
    {"Numbers", "0123456789$. ", 0xF8},
    {"TitleFont", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0, "Numbers"},
    {"ButtonsFont", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xF8},
    {"SmallFont", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xFC00},
    {"GBFont", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xFC00},
    {"GBbuttonsFont", "BETONSPI ", 0xFC00},
    {"GBbuttonsFontPushed", "BETONSPI ", 0xFC00},
    {"GBbuttonsFontDisable", "BETONSPI ", 0xFC00},
    {"GBMaxBetbuttonsFont", "BETMAX ", 0xFC00},
    {"GBMaxBetbuttonsFontPushed", "MAXBET ", 0xFC00},
    {"GBMaxBetbuttonsFontDisable", "BETMAX ", 0xFC00},
    {"GBNumbers", "0123456789.$ ", 0xFC00},
    {"GBWinTableFont", "0123456789 ", 0xFC00},
    {"WinTableFont", "ANY3 ", 0xFC00},
    {"wndMessageBoxButtonsFont", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xF8},
    {"wndMessageBoxButtonsFontPushed", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xF8},
    {"FontEmboss", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xFC00},
    {"FontEmbossPush", "ABCDEFGHIJKLMNOPQRSTUVWXYZ ", 0xFC00},
};
