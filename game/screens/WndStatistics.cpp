/*
 * Builds the statistics page from skin entries: a background, a title, BACK and RESET buttons,
 * four value fields and their captions. The value fields show figures kept in the options record.
 * Both buttons report to the static clicked(), which picks back() or reset() by component id; the
 * Back key also leads to back(). reset() clears the game's statistics, copies the cleared figures
 * into the options, stores them, then refreshes the fields and RESET's disabled state and
 * repaints.
 */
#include "game/screens/WndStatistics.h"

#include <cstdio>

#include "game/G2Game.h"
#include "game/G2Options.h"
#include "game/SoundWrapper.h"
#include "game/screens/ScreenBasics.h"
#include "game/screens/ScreenContext.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "ui/AppButton.h"
#include "ui/AppImage.h"
#include "ui/AppTextEx.h"

namespace {

// A context without a game counts as fresh, so RESET starts disabled and reset() does nothing
// then.
bool gameIsFresh(const ScreenContext& context) {
  return !context.game() || context.game()->getProperties()->isFresh();
}

}  // namespace

// Two decimals after a dollar sign, so 12.5 becomes "$12.50".
std::wstring WndStatistics::money(float dollars) {
  wchar_t text[64];
  std::swprintf(text, 64, L"$%.2f", static_cast<double>(dollars));
  return text;
}

std::wstring WndStatistics::count(uint32_t spins) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%d", static_cast<int>(spins));
  return text;
}

WndStatistics::WndStatistics(ScreenContext& context, PimElement* owner) : WndCompositor(context, 1, owner) {
  addComponent(1, new AppImage(kBackground, 0, 0, 240, 320, skinImage("GameBackground"), nullptr));

  addTitleBar(kTitle, "wndStatisticsTitle", L"STATISTICS", 0, 1);

  addEmbossedButton(kBack, "wndStatisticsBack", L"BACK", clicked);

  auto* reset = addEmbossedButton(kReset, "wndStatisticsReset", L"RESET", clicked);
  // Decided once here from the game's state; reset() checks it again after clearing the
  // statistics.
  reset->setDisabled(gameIsFresh(context) ? 1 : 0);

  addValue(kBalance, "wndStatisticsBalanceText");
  addValue(kSpins, "wndStatisticsSpinsText");
  addValue(kHighestWin, "wndStatisticsHighestWinText");
  addValue(kAverageWin, "wndStatisticsAverageWinText");
  addLabel(kBalanceLabel, "wndStatisticsBalance", L"BALANCE", -1, 3);
  addLabel(kHighestLabel, "wndStatisticsHighWin", L"HIGHEST", 0, 0);
  addLabel(kAverageLabel, "wndStatisticsAverageWin", L"AVERAGE", 0, 0);
  addLabel(kSpinsLabel, "wndStatisticsSpins", L"SPINS", 0, 0);
  // Must follow the addValue calls, because setValue finds each field by id and does nothing when
  // the field is not there yet.
  showValues();
}

WndStatistics::~WndStatistics() = default;

void WndStatistics::addValue(uint32_t id, const char* entry) {
  RECT at = skinRect(entry);
  auto* value = new AppTextEx(id, at.left, at.top, rectWidth(at), rectHeight(at), nullptr);
  value->setBackgroundImage(skinImage(entry));
  value->setColourKey(skinKey(entry));
  value->setFont(skinFont("Numbers"));
  value->setTextFormat(5);
  addComponent(2, value);
}

void WndStatistics::addLabel(uint32_t id, const char* entry, const wchar_t* caption, int32_t left, int32_t wider) {
  RECT at = skinRect(entry);
  // `left` moves the caption sideways and `wider` widens it, so the balance caption sits one pixel
  // left of its skin rectangle and is three pixels wider.
  auto* label = new AppText(id, at.left + left, at.top, rectWidth(at) + wider, rectHeight(at), nullptr);
  label->setText(caption);
  label->setFont(skinFont("MMFont"));
  label->setTextFormat(0);
  addComponent(2, label);
}

void WndStatistics::setValue(uint32_t id, const std::wstring& text) {
  // An id without a component is ignored.
  if (auto* value = static_cast<AppText*>(findComponent(id))) {
    value->setText(text.c_str());
  }
}

void WndStatistics::showValues() {
  ScreenContext* app = &context();
  if (!app) {
    return;
  }
  const G2Options& options = app->options();
  setValue(kBalance, money(options.credit()));
  setValue(kSpins, count(options.spinsPlayed()));
  setValue(kHighestWin, money(options.highestWin()));
  setValue(kAverageWin, money(options.averageWin()));
}

// Only click notifications act; every code, handled or not, is answered with 1.
uint32_t WndStatistics::clicked(void* target, PimApp*, PimComponent* component, uint32_t code) {
  if (code != NC_CLICKED) {
    return 1;
  }
  auto* self = static_cast<WndStatistics*>(target);
  if (component->getId() == kBack) {
    self->back();
  } else if (component->getId() == kReset) {
    self->reset();
  }
  return 1;
}

uint32_t WndStatistics::onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  // Left and right key releases and notify messages are marked handled and stop here, so
  // WndCompositor never sees them.
  if ((message == WM_KEYUP && (wParam == VK_LEFT || wParam == VK_RIGHT)) || message == PIM_WM_NOTIFY) {
    *handled = 1;
    return 0;
  }
  return WndCompositor::onMessage(app, message, wParam, lParam, handled);
}

uint32_t WndStatistics::onKeyBack(PimApp*, bool pressed) {
  // Acts on the release only, so one press of the key closes the page once.
  if (!pressed) {
    back();
  }
  return 1;
}

void WndStatistics::back() {
  if (ScreenContext* app = &context()) {
    app->play(SoundWrapper::EFFECT_CLICK);
  }
  endModal(2, 0);
}

void WndStatistics::reset() {
  ScreenContext* app = &context();
  // Does nothing for a fresh game or one without statistics, apart from the repaint below.
  if (app && !gameIsFresh(context())) {
    app->play(SoundWrapper::EFFECT_CLICK);
    GameProperties* properties = app->game()->getProperties();
    // The statistics are cleared in the game first, so the options copy the cleared figures.
    properties->resetStatistics();
    G2Options& options = app->options();
    options.setCredit(properties->credit());
    options.setSpinsPlayed(static_cast<uint32_t>(properties->spinsPlayed()));
    options.setHighestWin(properties->highestWin());
    options.setAverageWin(properties->averageWin());
    // Stored at once: what the page shows is what a crash or kill leaves.
    options.loadOrSave(false);
    // The fields are read from the options, so this must come after the copying above.
    showValues();
    if (PimComponent* button = findComponent(kReset)) {
      button->setDisabled(gameIsFresh(context()) ? 1 : 0);
    }
  }
  // Repaints whether or not anything was reset.
  paint(pimPainter());
}
