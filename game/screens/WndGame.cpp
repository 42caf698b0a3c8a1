/*
 * Runs the slot-machine game screen. build lays out the main-skin background, buttons, value
 * boxes, win table, reels and big-win animation; the reel and win skins are loaded in the
 * constructor. Every button and hot zone notifies the static clicked, which calls one handler per
 * control. Bets set state in the G2Game model, and SPIN or BET MAX start a run: autoSpin_ set, the
 * element timer started, and each tick (autoSpinTick) takes the bet, spins, evaluates and presents
 * any win. Focus, show and hide messages stop and resume that timer. repaintFollows_, offering_
 * and the file-wide gameFadedIn control repainting, re-entry and the one-time fade-in.
 */
#include "game/screens/WndGame.h"

#include <cwchar>
#include <string>

#include "game/G2Game.h"
#include "game/G2Options.h"
#include "game/SoundWrapper.h"
#include "game/screens/RWMessageBox.h"
#include "game/screens/ScreenBasics.h"
#include "game/screens/ScreenContext.h"
#include "game/screens/WinAnimation.h"
#include "game/screens/WndMainMenu.h"
#include "game/screens/WndOptions.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "graphics/PimSkinStore.h"
#include "platform/clock.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "ui/AnimationControl.h"
#include "ui/AppButton.h"
#include "ui/AppHotZone.h"
#include "ui/AppImage.h"
#include "ui/AppText.h"
#include "ui/AppTextEx.h"
#include "ui/PimLayer.h"

namespace {

// Together with kBlinks, a win blinks for 10 × 80 ms = 800 ms plus repaint time.
constexpr uint32_t kBlinkMs = 80;
constexpr int kBlinks = 10;
constexpr int32_t kBigWinFrames = 80;
// Upper end of the spins count; stepSpins wraps from here back to 1.
constexpr int32_t kMaxSpins = 100;
constexpr uint32_t kBigWinLayer = 6;
constexpr uint32_t kReelLayer = 4;

// File-wide, so the fade-in of the first paint happens once across all WndGame instances until
// resetRun clears it.
bool gameFadedIn = false;

// Each win-table row's three pictures, left to right.
constexpr uint32_t kRowPictures[9][3] = {
    {72, 73, 74}, {129, 75, 128}, {76, 77, 78}, {79, 80, 81}, {82, 83, 84},
    {85, 86, 87}, {94, 95, 96},   {97, 88, 89}, {98, 98, 90},
};

// One row of kButtons. When keyFrom is set, the colour key is read from that entry instead of the
// normal picture's. The fonts, format and margins are applied only when a caption is set.
struct ButtonLayout {
  uint32_t id;
  const char* normal;
  const char* pushed;
  const char* disabled;
  const wchar_t* caption;
  const char* font;
  const char* pushedFont;
  const char* disabledFont;
  UINT format;
  int32_t margins[4];  // left, right, top, bottom
  uint32_t layer;
  const char* keyFrom;
};

// The four arrows have no caption, so their font, format and margin fields are unused, and they go
// in layer 3 rather than 2.
const ButtonLayout kButtons[] = {
    {WndGame::kOptions, "wndGameStandaloneOptions", "wndGameStandaloneOptions", "wndGameStandaloneOptions",
     L"OPTIONS", "FontEmboss", "FontEmbossPush", "FontEmboss", 5, {0, 0, 0, 0}, 2, nullptr},
    {WndGame::kBack, "wndGameStandaloneBack", "wndGameStandaloneBack", "wndGameStandaloneBack", L"BACK",
     "FontEmboss", "FontEmbossPush", "FontEmboss", 5, {0, 0, 0, 0}, 2, nullptr},
    {WndGame::kSpin, "wndGameStandaloneSpin", "wndGameStandaloneSpinActive", "wndGameStandaloneSpinDisable",
     L"SPIN", "GBbuttonsFont", "GBbuttonsFontPushed", "GBbuttonsFontDisable", 5, {12, 10, 10, 10}, 2, nullptr},
    {WndGame::kStopSpin, "wndGameStandaloneStopSpin", "wndGameStandaloneStopSpinActive",
     "wndGameStandaloneStopSpinDisable", L"STOP\nSPIN", "GBbuttonsFont", "GBbuttonsFontPushed",
     "GBbuttonsFontDisable", 5, {11, 8, 11, 9}, 2, nullptr},
    {WndGame::kBetOne, "wndGameStandaloneOneBet", "wndGameStandaloneOneBetActive",
     "wndGameStandaloneOneBetDisable", L"BET\nONE", "GBbuttonsFont", "GBbuttonsFontPushed", "GBbuttonsFontDisable",
     5, {12, 11, 11, 9}, 2, nullptr},
    {WndGame::kBetMax, "wndGameStandaloneMaxBet", "wndGameStandaloneMaxBetActive",
     "wndGameStandaloneMaxBetDisable", L"BET\nMAX", "GBMaxBetbuttonsFont", "GBMaxBetbuttonsFontPushed",
     "GBMaxBetbuttonsFontDisable", 5, {12, 8, 11, 9}, 2, "wndGameStandaloneMaxBetDisable"},
    {WndGame::kCoinNext, "wndGameStandaloneCoinArrowRight", "wndGameStandaloneCoinArrowRightActive",
     "wndGameStandaloneCoinArrowRight", nullptr, nullptr, nullptr, nullptr, 5, {0, 0, 0, 0}, 3, nullptr},
    {WndGame::kCoinPrevious, "wndGameStandaloneCoinArrowLeft", "wndGameStandaloneCoinArrowLeftActive",
     "wndGameStandaloneCoinArrowLeft", nullptr, nullptr, nullptr, nullptr, 5, {0, 0, 0, 0}, 3, nullptr},
    {WndGame::kSpinsMore, "wndGameStandaloneSpinArrowRight", "wndGameStandaloneSpinArrowRightActive",
     "wndGameStandaloneSpinArrowRight", nullptr, nullptr, nullptr, nullptr, 5, {0, 0, 0, 0}, 3, nullptr},
    {WndGame::kSpinsFewer, "wndGameStandaloneSpinArrowLeft", "wndGameStandaloneSpinArrowLeftActive",
     "wndGameStandaloneSpinArrowLeft", nullptr, nullptr, nullptr, nullptr, 5, {0, 0, 0, 0}, 3, nullptr},
};

}  // namespace

void WndGame::resetRun() { gameFadedIn = false; }

WndGame::WndGame(ScreenContext& context)
    : WndCompositor(context, 1, nullptr),
      reelSkin_(std::make_unique<PimSkinStore>()),
      winSkin_(std::make_unique<PimSkinStore>()) {
  ScreenContext* app = &context;
  // Both skins must be loaded before build, which reads reel pictures from reelSkin_ and hands
  // winSkin_ to the WinAnimation.
  reelSkin_->load(app ? app->instance() : nullptr, kReelSkin);
  winSkin_->load(app ? app->instance() : nullptr, kWinSkin);
  build();
  // The big-win layer stays hidden except while presentWin runs the animation.
  if (PimLayer* layer = findLayer(kBigWinLayer)) {
    layer->hide();
  }
  if (G2Game* model = game()) {
    model->getProperties()->resetForNewScreen();
    rememberedSpins_ = model->getProperties()->spinsCount();
  }
}

// The timer is stopped so no tick is sent to a destroyed screen.
WndGame::~WndGame() { stopTimer(); }

G2Game* WndGame::game() const {
  ScreenContext* app = &context();
  return app ? app->game() : nullptr;
}

bool WndGame::ending() const {
  ScreenContext* app = &context();
  // Callers check this before drawing: it is true once the application is closing or has no game.
  return !app || app->closing() || !app->game();
}

// Returns null when the reel layer is missing or the component with id kReels is not an
// AnimationControl.
AnimationControl* WndGame::reels() {
  PimLayer* layer = findLayer(kReelLayer);
  if (!layer) {
    return nullptr;
  }
  for (PimComponent* component : layer->components()) {
    if (component->getId() == kReels) {
      return dynamic_cast<AnimationControl*>(component);
    }
  }
  return nullptr;
}

void WndGame::build() {
  auto image = [this](uint32_t id, const char* entry, uint32_t layer, const char* keyFrom) {
    RECT at = skinRect(entry);
    auto* picture = new AppImage(id, at.left, at.top, rectWidth(at), rectHeight(at), skinImage(entry), nullptr);
    // Frames and arrows pass Frame1's entry here, so they share its colour key.
    picture->setColourKey(skinKey(keyFrom ? keyFrom : entry));
    addComponent(layer, picture);
  };
  auto text = [this](uint32_t id, const char* entry, const wchar_t* caption, const char* font, UINT format,
                     uint32_t layer) {
    RECT at = skinRect(entry);
    auto* label = new AppText(id, at.left, at.top, rectWidth(at), rectHeight(at), nullptr);
    label->setText(caption);
    label->setFont(skinFont(font));
    label->setTextFormat(format);
    addComponent(layer, label);
    return label;
  };
  auto valueText = [this](uint32_t id, const char* entry) {
    RECT at = skinRect(entry);
    auto* label = new AppTextEx(id, at.left, at.top, rectWidth(at), rectHeight(at), nullptr);
    label->setBackgroundImage(skinImage(entry));
    label->setColourKey(skinKey(entry));
    // The text rectangle sits one pixel below the box and keeps its size.
    label->setTextRect(at.left, at.top + 1, rectWidth(at), rectHeight(at));
    label->setFont(skinFont("GBNumbers"));
    label->setTextFormat(5);
    addComponent(3, label);
  };
  auto zone = [this](uint32_t id, const char* entry, uint32_t layer) {
    RECT at = skinRect(entry);
    auto* hot = new AppHotZone(id, at.left, at.top, rectWidth(at), rectHeight(at), nullptr);
    hot->setNotify(this, clicked);
    addComponent(layer, hot);
  };

  RECT whole = skinRect("wndGameStandalone");
  // With no background entry the width and height fall back to 240 by 320, the compositor's own
  // size.
  addComponent(1, new AppImage(kBackground, 0, 0, rectWidth(whole) > 0 ? rectWidth(whole) : 240,
                               rectHeight(whole) > 0 ? rectHeight(whole) : 320, skinImage("wndGameStandalone"),
                               nullptr));
  image(64, "wndGameStandaloneTopLine", 2, nullptr);
  image(65, "wndGameStandaloneBottomLine", 2, nullptr);

  for (const ButtonLayout& layout : kButtons) {
    RECT at = skinRect(layout.normal);
    auto* button = new AppButton(layout.id, at.left, at.top, rectWidth(at), rectHeight(at), nullptr);
    button->setNormalImage(skinImage(layout.normal));
    button->setPushedImage(skinImage(layout.pushed));
    button->setHighlightImage(skinImage(layout.pushed));
    button->setDisabledImage(skinImage(layout.disabled));
    button->setColourKey(skinKey(layout.keyFrom ? layout.keyFrom : layout.normal));
    if (layout.caption) {
      button->setCaption(layout.caption);
      button->setNormalFont(skinFont(layout.font));
      button->setHighlightFont(skinFont(layout.font));
      button->setPushedFont(skinFont(layout.pushedFont));
      button->setDisabledFont(skinFont(layout.disabledFont));
      button->setTextFormat(layout.format);
      button->setHorizontalMargins(layout.margins[0], layout.margins[1]);
      button->setVerticalMargins(layout.margins[2], layout.margins[3]);
    }
    button->setNotify(this, clicked);
    addComponent(layout.layer, button);
  }
  // SPIN and STOP SPIN start disabled; a bet enables them.
  findComponent(kSpin)->setDisabled(1);
  findComponent(kStopSpin)->setDisabled(1);

  image(18, "wndGameStandaloneFrame1", 2, nullptr);
  image(19, "wndGameStandaloneFrame2", 2, "wndGameStandaloneFrame1");
  image(20, "wndGameStandaloneFrame3", 2, "wndGameStandaloneFrame1");
  image(68, "wndGameStandaloneFrameArrowLeft", 3, "wndGameStandaloneFrame1");
  image(69, "wndGameStandaloneFrameArrowRight", 3, "wndGameStandaloneFrame1");

  text(22, "Win", L"WIN", "GBFont", 0, 3);
  text(21, "Bet", L"BET", "GBFont", 0, 3);
  text(23, "Credit", L"CREDIT", "GBFont", 0, 3);
  text(66, "Coin", L"COIN", "GBFont", 0, 3);
  text(67, "Spins", L"SPINS", "GBFont", 0x805, 3);

  valueText(kBetText, "wndGameStandaloneBetText");
  valueText(kWinText, "wndGameStandaloneWinText");
  valueText(kCreditText, "wndGameStandaloneCreditText");
  valueText(kCoinText, "wndGameStandaloneCoinValueText");
  valueText(kSpinsText, "wndGameStandaloneSpinNumberText");

  RECT cell = skinRect("wndGameStandaloneWinValue");
  // The win table has 27 cells, 9 rows by 3 bet columns. Cell k lies at column k % 3 and row k /
  // 3; for example k = 7 is column 1, row 2, shifted one pixel right.
  for (int k = 0; k < 27; ++k) {
    const int32_t width = rectWidth(cell);
    const int32_t height = rectHeight(cell);
    auto* label = new AppText(kFirstCell + static_cast<uint32_t>(k), cell.left + (k % 3) * width + 1,
                              cell.top + (k / 3) * height, width, height, nullptr);
    label->setText(std::to_wstring(kWinTable[k]).c_str());
    label->setFont(skinFont("GBWinTableFont"));
    label->setTextFormat(5);
    addComponent(4, label);
  }
  for (int n = 1; n <= 22; ++n) {
    // Ids 72..93. With the ANY labels (94..98), InAnyPosition (128) and the 3 label (129), these
    // are the ids listed in kRowPictures.
    std::string entry = "wndGameWinSym" + std::to_string(n);
    image(71 + static_cast<uint32_t>(n), entry.c_str(), 3, nullptr);
  }
  for (int n = 1; n <= 5; ++n) {
    std::string entry = "Any" + std::to_string(n);
    text(93 + static_cast<uint32_t>(n), entry.c_str(), L"ANY", "WinTableFont", 0, 2);
  }
  // The column zones go in layer 5, above the table text in layer 4.
  zone(kColumn1, "wndGameStandaloneWinColumn1", 5);
  zone(kColumn2, "wndGameStandaloneWinColumn2", 5);
  zone(kColumn3, "wndGameStandaloneWinColumn3", 5);
  zone(kSpinsTap, "wndGameStandaloneSpinNumberText", 4);
  zone(kCoinTap, "wndGameStandaloneCoinValueText", 4);
  text(129, "GBWinTable3", L"3", "WinTableFont", 0, 2);
  image(128, "InAnyPosition", 2, nullptr);

  RECT view = skinRect("wndGameStandaloneReelgradient");
  auto* reel = new AnimationControl(kReels, view.left, view.top, rectWidth(view), rectHeight(view), nullptr);
  reel->setOpacity(100);
  G2Game* model = game();
  for (int k = 1; k <= AnimationControl::kSymbolCount; ++k) {
    // Each reel picture is the reel skin entry named by the symbol number; without a model every
    // slot gets the blank symbol.
    ReelSymbol symbol = model ? model->getReelwork()->displaySymbolAt(k) : SymbolBlank;
    reel->addSymbol(reelSkin_->getImage(std::to_string(symbol)));
  }
  reel->buildGradient(skinImage("wndGameStandaloneReelgradient"));
  COLORREF reelKey = 0xFFFFFFFF;
  reelSkin_->getColorKey("1", reelKey);
  reel->setKeyColour(reelKey);
  reel->setRepeatCount(2);
  // Built last, once the symbols, gradient, key colour and repeat count are set.
  reel->buildStrip();
  // The reels play their sounds through the context, with the wait flag passed as 1 or 0.
  reel->setSoundHook([app = &context()](int index, bool wait) { app->play(index, wait ? 1 : 0); });
  addComponent(kReelLayer, reel);

  addComponent(kBigWinLayer, new WinAnimation(context(), kWinAnimation, winSkin_.get(), nullptr));

  // First texts: the bet and credit with a two-space prefix, the credit as
  // "%.2d"; the screen's SHOWN replaces them.
  if (model) {
    GameProperties* properties = model->getProperties();
    // The credit is shown in coins: credit 10.00 at coin value 0.25 shows 40. "%.2d" pads to two
    // digits, so 5 coins show as "05".
    setText(kBetText, L"%ls%d", L"  ", properties->bet(), true);
    setText(kWinText, L"%ls%d", L" ", properties->lastWin(), true);
    setText(kCreditText, L"%ls%.2d", L"  ",
            static_cast<int32_t>(properties->credit() / properties->coinValue()), true);
    setText(kCoinText, L"%ls%.2f", L" ", properties->coinValue(), false);
    setText(kSpinsText, L"%ls%d", L" ", properties->spinsCount(), true);
  }
}

uint32_t WndGame::clicked(void* target, PimApp* app, PimComponent* component, uint32_t code) {
  // Any notification other than a click is reported handled without action.
  if (code != NC_CLICKED) {
    return 1;
  }
  // target is the WndGame that registered the callback with setNotify(this, clicked).
  auto* screen = static_cast<WndGame*>(target);
  switch (component->getId()) {
    case kOptions: return screen->onOptions(app);
    case kBack: return screen->onBack(app);
    case kSpin: return screen->onSpin(app);
    case kStopSpin: return screen->onStopSpin(app);
    case kBetOne: return screen->onBetOne(app);
    case kBetMax: return screen->onBetMax(app);
    case kCoinNext: return screen->onCoinNext(app);
    case kCoinPrevious: return screen->onCoinPrevious(app);
    case kSpinsMore: return screen->onSpinsMore(app);
    case kSpinsFewer: return screen->onSpinsFewer(app);
    case kColumn1: return screen->onColumn1(app);
    case kColumn2: return screen->onColumn2(app);
    case kColumn3: return screen->onColumn3(app);
    case kSpinsTap: return screen->onSpinsTap(app);
    case kCoinTap: return screen->onCoinTap(app);
    default: return 1;
  }
}

std::wstring WndGame::textOf(uint32_t id) {
  auto* label = dynamic_cast<AppText*>(findComponent(id));
  return label ? label->text() : std::wstring();
}

// value arrives as a double. With integer set it is cast to int first, because %d must receive an
// int through the variadic call. Example: setText(kBetText, L"%ls%d", L" ", 3, true) shows " 3".
// The text is cut to the 64-character buffer.
void WndGame::setText(uint32_t id, const wchar_t* format, const wchar_t* prefix, double value, bool integer) {
  auto* label = dynamic_cast<AppText*>(findComponent(id));
  if (!label) {
    return;
  }
  wchar_t buffer[64];
  if (integer) {
    std::swprintf(buffer, 64, format, prefix, static_cast<int>(value));
  } else {
    std::swprintf(buffer, 64, format, prefix, value);
  }
  label->setText(buffer);
  // The whole screen under the value's box, not the box's own layer alone:
  // its smoothed edge blended again over itself would thicken at each change.
  if (dynamic_cast<AppTextEx*>(label) && pimPainter() && drawsNow()) {
    POINT at{};
    label->getScreenPos(&at);
    const RECT area{at.x, at.y, at.x + label->getWidth() - 1, at.y + label->getHeight() - 1};
    pimRepaint(&area);
  }
}

// The screen draws only while the game runs, it is shown, it is the application's current screen
// and no overlay covers it.
bool WndGame::drawsNow() const { return !ending() && shown() && pimApp()->currentScreen() == this && !overlay(); }

void WndGame::enable(uint32_t id, bool enabled) {
  PimComponent* component = findComponent(id);
  if (!component) {
    return;
  }
  const uint8_t disabled = enabled ? 0 : 1;
  // isDisabled is compared with 0 or 1, so enabling an already enabled control changes nothing and
  // repaints nothing.
  const bool changed = component->isDisabled() != disabled;
  component->setDisabled(disabled);
  // Without this, a control enabled after the last whole repaint (STOP SPIN
  // when BET MAX starts a run) keeps its old picture until a win repaints.
  if (changed && !repaintFollows_ && drawsNow()) {
    POINT at{};
    component->getScreenPos(&at);
    const RECT area{at.x, at.y, at.x + component->getWidth() - 1, at.y + component->getHeight() - 1};
    pimRepaint(&area);
  }
}

void WndGame::startTimer(uint32_t intervalMs) { setElementTimer(this, kAutoSpinTimer, intervalMs); }

void WndGame::stopTimer() { killElementTimer(this, kAutoSpinTimer); }

void WndGame::showCoinValue() {
  if (G2Game* model = game()) {
    setText(kCoinText, L"%ls%.2f", L" ", model->getProperties()->coinValue(), false);
  }
}

void WndGame::showBet() {
  if (G2Game* model = game()) {
    setText(kBetText, L"%ls%d", L" ", model->getProperties()->bet(), true);
  }
}

void WndGame::showWinCoins(int32_t coins) { setText(kWinText, L"%ls%d", L" ", coins, true); }

void WndGame::showLastWin() {
  if (G2Game* model = game()) {
    setText(kWinText, L"%ls%d", L" ", model->getProperties()->lastWin(), true);
  }
}

void WndGame::showCreditAfterBet(int32_t coins) {
  if (G2Game* model = game()) {
    const GameProperties* properties = model->getProperties();
    // The digit font has no minus sign: a bet above the credit shows none left.
    const int32_t left = static_cast<int32_t>(properties->credit() / properties->coinValue()) - coins;
    setText(kCreditText, L"%ls%d", L" ", left > 0 ? left : 0, true);
  }
}

void WndGame::showCredit() {
  G2Game* model = game();
  if (!model) {
    return;
  }
  const GameProperties* properties = model->getProperties();
  const int32_t coins = static_cast<int32_t>(properties->credit() / properties->coinValue());
  setText(kCreditText, L"%ls%d", L" ", coins > 0 ? coins : 0, true);
  showCoinValue();
  // A negative credit offers a new one. offering_ prevents a second offer, since offerNewCredit
  // itself calls showCredit.
  if (coins < 0 && !offering_) {
    offerNewCredit();
  }
}

// Stops any run and asks whether to take a new credit. Yes returns true: after an OK on the
// notice, credit, bet and texts are reset and saved. Any other answer resets the credit, saves it,
// requests quit and returns false.
bool WndGame::offerNewCredit() {
  offering_ = true;
  stopTimer();
  autoSpin_ = 0;
  setBettingDisabled(false);
  enable(kSpin, false);
  enable(kStopSpin, false);
  int32_t answer = 0;
  {
    RWMessageBox question(context(), kNewCreditQuestion, RWMessageBox::YesNo, this);
    question.setMessageText(context().tableText(14));
    answer = question.doModal(0xFFFFFFFF);
  }
  G2Game* model = game();
  if (answer == RWMessageBox::IdYes && model) {
    int32_t granted = 0;
    {
      RWMessageBox notice(context(), kNewCreditNotice, RWMessageBox::Ok, this);
      notice.setMessageText(context().tableText(36));
      granted = notice.doModal(0xFFFFFFFF);
    }
    if (granted == RWMessageBox::IdOk) {
      model->getProperties()->setCredit(GameProperties::StartingCredit);
      model->setBet(0);
      offering_ = false;
      showCredit();
      showBet();
      showLastWin();
      showCoinValue();
      saveStatistics();
    }
    offering_ = false;
    return true;
  }
  offering_ = false;
  if (model) {
    autoSpin_ = 0;
    // The starting credit is saved before quitting, so the stored statistics hold it.
    model->getProperties()->setCredit(GameProperties::StartingCredit);
    saveStatistics();
  }
  if (ScreenContext* app = &context()) {
    app->requestQuit();
  }
  return false;
}

void WndGame::setSpinsCountText(int32_t count) {
  if (G2Game* model = game()) {
    model->getProperties()->setSpinsCount(count);
  }
  // setSpinsCountText also stores the count in the model, while showSpinNumber only changes the
  // text.
  setText(kSpinsText, L"%ls%d", L" ", count, true);
}

void WndGame::showSpinNumber(int32_t number) { setText(kSpinsText, L"%ls%d", L" ", number, true); }

void WndGame::setBettingDisabled(bool disabled) {
  // repaintFollows_ silences each enable's own repaint during the loop; one whole repaint follows
  // instead, when the screen is current.
  const bool repaints = !ending() && pimApp()->currentScreen() == this;
  repaintFollows_ = repaints;
  for (uint32_t id : {kBetMax, kBetOne, kColumn1, kColumn2, kColumn3, kSpinsTap, kCoinTap, kCoinNext, kCoinPrevious,
                      kSpinsMore, kSpinsFewer}) {
    enable(id, !disabled);
  }
  G2Game* model = game();
  // SPIN is enabled only when betting is enabled and a bet is placed. STOP SPIN is not touched
  // here.
  enable(kSpin, !disabled && model && model->getProperties()->bet() > 0);
  repaintFollows_ = false;
  if (repaints) {
    pimRepaint(nullptr);
  }
}

void WndGame::clearBet() {
  if (G2Game* model = game()) {
    model->setBet(0);
  }
  enable(kSpin, false);
  enable(kStopSpin, false);
  showBet();
}

void WndGame::refreshAll() {
  if (!ending() && pimApp()->currentScreen() == this) {
    pimRepaint(nullptr);
  }
  showBet();
  // showCredit may offer a new credit. The following showCreditAfterBet then replaces its text
  // with the credit net of the bet.
  showCredit();
  G2Game* model = game();
  if (!model) {
    return;
  }
  showCreditAfterBet(model->getProperties()->bet());
  showLastWin();
  enable(kSpin, model->getProperties()->bet() > 0);
}

void WndGame::saveStatistics() {
  ScreenContext* app = &context();
  if (app && app->game()) {
    app->game()->saveStatistics(app->options());
  }
}

std::vector<uint32_t> WndGame::blinkingIds(int32_t row, int32_t bet) {
  std::vector<uint32_t> ids;
  // Rows outside 1..9 or bets outside 1..3 give no ids.
  if (row < 1 || row > 9 || bet < 1 || bet > 3) {
    return ids;
  }
  // At most 7 ids: the cell, three row pictures and, for row 7, three more.
  ids.reserve(7);
  // Cell k of the table has id 100 + k, so row r with c coins is
  // 96 + 3r + c: the cell of the bet that won.
  ids.push_back(static_cast<uint32_t>(96 + 3 * row + bet));
  for (uint32_t id : kRowPictures[row - 1]) {
    ids.push_back(id);
  }
  if (row == 7) {
    for (uint32_t id : {91u, 92u, 93u}) {
      ids.push_back(id);
    }
  }
  return ids;
}

void WndGame::presentWin() {
  G2Game* model = game();
  // These are cleared first so they describe only the current spin, even when it did not win.
  lastBlinked_.clear();
  lastRanBigWin_ = false;
  if (!model || model->getProperties()->lastWin() == 0) {
    return;
  }
  ScreenContext* app = &context();
  app->play(SoundWrapper::EFFECT_WIN);
  lastBlinked_ = blinkingIds(model->getProperties()->row(), model->getProperties()->bet());
  // Even blinks hide and odd ones show. The loop blocks for about 800 ms, with a whole repaint
  // after each step.
  for (int blink = 0; blink < kBlinks; ++blink) {
    for (uint32_t id : lastBlinked_) {
      if (PimComponent* component = findComponent(id)) {
        component->setVisible(blink % 2 == 0 ? 0 : 1);
      }
    }
    plat::sleep(kBlinkMs);
    pimRepaint(nullptr);
  }
  // Every blinked control is left visible, whatever the last blink did.
  for (uint32_t id : lastBlinked_) {
    if (PimComponent* component = findComponent(id)) {
      component->setVisible(1);
    }
  }
  const Reelwork* reelwork = model->getReelwork();
  if (reelwork->isBigWin(reelwork->getLastResult())) {
    lastRanBigWin_ = true;
    PimLayer* layer = findLayer(kBigWinLayer);
    auto* animation = dynamic_cast<WinAnimation*>(findComponent(kWinAnimation));
    // The layer is shown only while the animation runs, and the whole screen is repainted
    // afterwards to remove it.
    if (layer && animation) {
      layer->show();
      animation->run(kBigWinFrames, pimPainter());
      layer->hide();
      pimRepaint(nullptr);
    }
  }
}

void WndGame::autoSpinTick() {
  AnimationControl* view = reels();
  G2Game* model = game();
  if (!model) {
    return;
  }
  GameProperties* properties = model->getProperties();
  const int32_t count = properties->spinsCount();
  if (count <= 0) {
    return;
  }
  // A tick that finds the screen covered or hidden waits for its return; one
  // that finds no bet (the statistics were reset meanwhile) ends the run.
  if (!drawsNow()) {
    stopTimer();
    return;
  }
  if (properties->bet() <= 0) {
    endRun();
    return;
  }
  properties->takeBet();
  // The credit is shown net of the bet just taken; a negative credit offers a new one here.
  showCredit();
  // Declining the new credit ends the game from inside showCredit: nothing
  // more may be drawn, and the tick has nothing left to finish.
  if (ending()) {
    return;
  }
  int32_t stop1 = 0;
  int32_t stop2 = 0;
  int32_t stop3 = 0;
  model->getReelwork()->spin(stop1, stop2, stop3);
  model->evaluate(stop1, stop2, stop3);
  if (view) {
    view->spinTo(stop1, stop2, stop3);
  }
  // Example with a count of 3: the first tick leaves 2, the second leaves 1, and the third takes
  // this branch, which restores the remembered count and ends the run.
  if (count - 1 < 1) {
    autoSpin_ = 0;
    setSpinsCountText(rememberedSpins_);
    showLastWin();
    presentWin();
    clearBet();
    setBettingDisabled(false);
    stopTimer();
  } else {
    // showSpinNumber's text is replaced at once by setSpinsCountText, so the box shows the spins
    // left.
    showSpinNumber(count);
    setSpinsCountText(count - 1);
    showLastWin();
    presentWin();
  }
  properties->addSpinsPlayed(1);
  saveStatistics();
  showCredit();
  // Discards input queued while the blinking and the animation blocked.
  pimFlushInput();
}

void WndGame::endRun() {
  autoSpin_ = 0;
  stopTimer();
  setSpinsCountText(rememberedSpins_);
  G2Game* model = game();
  const bool betPlaced = model && model->getProperties()->bet() > 0;
  if (!betPlaced) {
    clearBet();
    showCredit();
  }
  setBettingDisabled(false);
  // STOP SPIN stays available only when a bet remains and the remembered count is above 1.
  enable(kStopSpin, betPlaced && rememberedSpins_ > 1);
}

uint32_t WndGame::onBetOne(PimApp*) {
  pimFlushInput();
  ScreenContext* app = &context();
  G2Game* model = game();
  if (!model) {
    return 1;
  }
  app->play(SoundWrapper::EFFECT_CLICK, 1);
  const int32_t before = model->getProperties()->bet();
  model->betOne();
  // SPIN and STOP SPIN are enabled only by the first coin of a bet; STOP SPIN needs a spins count
  // other than 1.
  if (before == 0) {
    enable(kSpin, true);
    enable(kStopSpin, model->getProperties()->spinsCount() != 1);
  }
  showWinCoins(0);
  showBet();
  showCreditAfterBet(model->getProperties()->bet());
  if (!ending()) {
    pimRepaint(nullptr);
  }
  return 1;
}

namespace {
// Sets the bet to the column's coins. It changes SPIN and STOP SPIN directly rather than through
// enable, so no partial repaint occurs, and it ends with one whole repaint. No click sound is
// played.
void columnBet(WndGame* screen, G2Game* model, int32_t coins) {
  if (!model) {
    return;
  }
  pimFlushInput();
  const int32_t before = model->getProperties()->bet();
  model->setBet(coins);
  if (before == 0) {
    if (PimComponent* spin = screen->findComponent(WndGame::kSpin)) {
      spin->setDisabled(0);
    }
    if (PimComponent* stop = screen->findComponent(WndGame::kStopSpin)) {
      stop->setDisabled(model->getProperties()->spinsCount() != 1 ? 0 : 1);
    }
  }
  screen->showWinCoins(0);
  screen->showBet();
  screen->showCreditAfterBet(coins);
  pimRepaint(nullptr);
  pimFlushInput();
}
}  // namespace

uint32_t WndGame::onColumn1(PimApp*) {
  columnBet(this, game(), 1);
  return 1;
}

uint32_t WndGame::onColumn2(PimApp*) {
  columnBet(this, game(), 2);
  return 1;
}

uint32_t WndGame::onColumn3(PimApp*) {
  columnBet(this, game(), 3);
  return 1;
}

uint32_t WndGame::onBetMax(PimApp*) {
  G2Game* model = game();
  if (!model) {
    return 1;
  }
  pimFlushInput();
  context().play(SoundWrapper::EFFECT_CLICK, 1);
  model->betMax();
  showBet();
  // Betting is disabled before the run starts. Unlike onSpin, the first spin waits for
  // kResumeDelayMs.
  setBettingDisabled(true);
  rememberedSpins_ = model->getProperties()->spinsCount();
  enable(kStopSpin, rememberedSpins_ != 1);
  autoSpin_ = 1;
  startTimer(kResumeDelayMs);
  pimFlushInput();
  return 1;
}

uint32_t WndGame::onSpin(PimApp*) {
  G2Game* model = game();
  if (!model) {
    return 1;
  }
  context().play(SoundWrapper::EFFECT_CLICK);
  rememberedSpins_ = model->getProperties()->spinsCount();
  setBettingDisabled(true);
  autoSpin_ = 1;
  startTimer(kSpinIntervalMs);
  // Sends the timer message at once, so the first spin happens now and the rest follow at
  // kSpinIntervalMs.
  pimSendToElement(this, PIM_WM_ELEMENT_TIMER, kAutoSpinTimer, 0, nullptr);
  return 1;
}

uint32_t WndGame::onStopSpin(PimApp*) {
  autoSpin_ = 0;
  stopTimer();
  setBettingDisabled(false);
  enable(kBetMax, true);
  context().play(SoundWrapper::EFFECT_CLICK, 1);
  // The spins count returns to 1, not to the remembered count.
  setSpinsCountText(1);
  clearBet();
  // The credit was shown net of the bet just dropped.
  showCredit();
  if (!ending()) {
    pimRepaint(nullptr);
  }
  return 1;
}

namespace {
// The spins count one step up or down (1..100, wrapping).
int32_t stepSpins(int32_t count, int32_t step) {
  // Wraps at both ends: 100 + 1 gives 1, and 1 - 1 gives 100.
  count += step;
  if (count > kMaxSpins) {
    return 1;
  }
  if (count < 1) {
    return kMaxSpins;
  }
  return count;
}
}  // namespace

void WndGame::stepSpinsCount(int32_t step) {
  G2Game* model = game();
  if (!model) {
    return;
  }
  pimFlushInput();
  context().play(SoundWrapper::EFFECT_CLICK, 1);
  const int32_t count = stepSpins(model->getProperties()->spinsCount(), step);
  // STOP SPIN needs at least two spins and a placed bet.
  enable(kStopSpin, count >= 2 && model->getProperties()->bet() > 0);
  setSpinsCountText(count);
  pimRepaint(nullptr);
  pimFlushInput();
}

uint32_t WndGame::onSpinsMore(PimApp*) {
  stepSpinsCount(1);
  return 1;
}

uint32_t WndGame::onSpinsFewer(PimApp*) {
  stepSpinsCount(-1);
  return 1;
}

uint32_t WndGame::onSpinsTap(PimApp* app) { return onSpinsMore(app); }

namespace {
float stepCoin(float value, int step) {
  int index = 0;
  // A value not found in the table counts as index 0.
  for (int n = 0; n < 4; ++n) {
    if (G2Game::CoinValues[n] == value) {
      index = n;
    }
  }
  // The + 4 keeps the operand non-negative, since % of a negative number is negative in C++. Index
  // 3 with step 1 gives 0, and index 0 with step -1 gives 3.
  return G2Game::CoinValues[(index + step + 4) % 4];
}
}  // namespace

void WndGame::stepCoinValue(int step, bool creditAfterBet) {
  G2Game* model = game();
  if (!model) {
    return;
  }
  pimFlushInput();
  context().play(SoundWrapper::EFFECT_CLICK, 1);
  model->getProperties()->setCoinValue(stepCoin(model->getProperties()->coinValue(), step));
  showCoinValue();
  showBet();
  showLastWin();
  // Only the coin tap shows the credit net of the bet; the arrows show the full credit.
  if (creditAfterBet) {
    showCreditAfterBet(model->getProperties()->bet());
  } else {
    showCredit();
  }
  pimFlushInput();
}

uint32_t WndGame::onCoinNext(PimApp*) {
  stepCoinValue(1, false);
  return 1;
}

uint32_t WndGame::onCoinPrevious(PimApp*) {
  stepCoinValue(-1, false);
  return 1;
}

uint32_t WndGame::onCoinTap(PimApp*) {
  stepCoinValue(1, true);
  return 1;
}

uint32_t WndGame::onBack(PimApp*) {
  // autoSpin_ is left set, so the run resumes when the screen is shown again.
  stopTimer();
  ScreenContext* app = &context();
  app->play(SoundWrapper::EFFECT_CLICK);
  saveStatistics();
  if (WndMainMenu* menu = app->mainMenu()) {
    menu->show();
  }
  return 1;
}

uint32_t WndGame::onOptions(PimApp*) {
  stopTimer();
  ScreenContext* app = &context();
  app->play(SoundWrapper::EFFECT_CLICK);
  {
    // The page is modal and scoped, so it is gone before refreshAll repaints this screen.
    WndOptions page(context(), this);
    page.runModal();
  }
  // Leaving the page may have ended the game; nothing more is drawn then.
  if (ending()) {
    return 1;
  }
  refreshAll();
  G2Game* model = game();
  if (model && !model->getProperties()->isFresh() && autoSpin_) {
    enable(kSpin, false);
    startTimer(kResumeDelayMs);
  }
  return 1;
}

uint32_t WndGame::onShowing(PimApp*) {
  wasShown_ = 1;
  return 0;
}

uint32_t WndGame::onHidden(PimApp*) {
  // A hidden screen does not spin; autoSpin_ keeps the run for SHOWN.
  stopTimer();
  return 0;
}

uint32_t WndGame::paint(PimPainter* painter) {
  if (!painter) {
    return 0;
  }
  if (!gameFadedIn) {
    // The flag is set before render, which calls paint again; set later, that call would recurse
    // into the fade.
    gameFadedIn = true;
    std::unique_ptr<PimBitmap> picture = render();
    // Eleven frames at opacity 100, 90, … 0, sleeping kFrameMs each, fade the rendered screen in
    // from black.
    for (int32_t opacity = 100; opacity >= 0; opacity -= 10) {
      drawVeiled(picture.get(), opacity);
      plat::sleep(kFrameMs);
    }
  }
  return WndCompositor::paint(painter);
}

uint32_t WndGame::onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  switch (message) {
    case PIM_WM_SHOWN: {
      refreshAll();
      G2Game* model = game();
      if (autoSpin_ && model) {
        // A run that finds the model fresh or no bet on return ends; otherwise it resumes after
        // kResumeDelayMs with SPIN disabled.
        if (model->getProperties()->isFresh() || model->getProperties()->bet() <= 0) {
          endRun();
          pimRepaint(nullptr);
        } else {
          enable(kSpin, false);
          startTimer(kResumeDelayMs);
        }
      }
      // Falls through to the base class, which calls onShown.
      break;
    }
    case PIM_WM_SETFOCUS:
      // Under the options page or a message box the run waits for them to
      // close, not for the focus.
      if (autoSpin_ && drawsNow()) {
        // The base class then handles the music, as in every screen.
        startTimer(kSpinIntervalMs);
        const int32_t count = game() ? game()->getProperties()->spinsCount() : 1;
        enable(kStopSpin, count >= 2 && count <= kMaxSpins);
      }
      break;
    case PIM_WM_KILLFOCUS:
      stopTimer();
      break;
    case PIM_WM_ELEMENT_TIMER:
      // Only the low 16 bits of wParam hold the timer id. The auto-spin timer is handled here and
      // does not reach the base class.
      if ((wParam & 0xFFFF) == kAutoSpinTimer) {
        autoSpinTick();
        *handled = 1;
        return 0;
      }
      break;
    default:
      break;
  }
  return WndCompositor::onMessage(app, message, wParam, lParam, handled);
}
