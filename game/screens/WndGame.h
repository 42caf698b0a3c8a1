// WndGame: the screen on which the game is played. The reels, the win table,
// the WIN, BET, CREDIT, COIN and SPINS texts, the betting buttons, the coin
// and spin-count arrows, OPTIONS and BACK. It takes bets, runs the auto-spin
// (one press of SPIN or BET MAX makes up to 100 spins), drives the slot model,
// presents wins, offers a new credit when the money runs out and writes the
// statistics after every spin.
#pragma once

#include <memory>

#include "game/screens/WndCompositor.h"

class AnimationControl;
class G2Game;
class PimSkinStore;
class WinAnimation;

class WndGame : public WndCompositor {
public:
  enum Id : uint32_t {
    kReels = 1,
    kBackground = 2,
    kOptions = 3,
    kBack = 4,
    kSpin = 5,
    kStopSpin = 12,
    kBetOne = 13,
    kBetMax = 14,
    kBetText = 15,
    kWinText = 16,
    kCreditText = 17,
    kCoinNext = 47,
    kCoinPrevious = 48,
    kCoinText = 49,
    kSpinsText = 50,
    kSpinsMore = 51,
    kSpinsFewer = 52,
    kColumn1 = 53,
    kColumn2 = 54,
    kColumn3 = 55,
    kSpinsTap = 60,
    kCoinTap = 61,
    kWinAnimation = 71,
    kFirstCell = 100,
  };
  static constexpr uint16_t kAutoSpinTimer = 24;
  static constexpr uint32_t kSpinIntervalMs = 1400;
  static constexpr uint32_t kResumeDelayMs = 100;
  static constexpr int kReelSkin = 131;
  static constexpr int kWinSkin = 165;
  static constexpr uint32_t kNewCreditQuestion = 10;
  static constexpr uint32_t kNewCreditNotice = 127;
  // The payout of each win-table row for one, two and three coins.
  static constexpr int32_t kWinTable[27] = {1000, 2500, 4000, 200, 500, 1000, 100, 200, 300, 50, 100, 150, 20, 40,
                                            60,   10,   20,   30,  2,   4,    6,   5,   15,  20,  2,   4,   6};

  explicit WndGame(ScreenContext& context);
  ~WndGame() override;

  uint32_t paint(PimPainter* painter) override;
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;
  uint32_t onShowing(PimApp* app) override;
  uint32_t onHidden(PimApp* app) override;

  virtual uint32_t onOptions(PimApp* app);
  virtual uint32_t onBack(PimApp* app);
  virtual uint32_t onSpin(PimApp* app);
  virtual uint32_t onStopSpin(PimApp* app);
  virtual uint32_t onBetOne(PimApp* app);
  virtual uint32_t onBetMax(PimApp* app);
  virtual uint32_t onCoinNext(PimApp* app);
  virtual uint32_t onCoinPrevious(PimApp* app);
  virtual uint32_t onSpinsMore(PimApp* app);
  virtual uint32_t onSpinsFewer(PimApp* app);
  virtual uint32_t onColumn1(PimApp* app);
  virtual uint32_t onColumn2(PimApp* app);
  virtual uint32_t onColumn3(PimApp* app);
  virtual uint32_t onSpinsTap(PimApp* app);
  virtual uint32_t onCoinTap(PimApp* app);

  void showCoinValue();
  void showBet();
  void showWinCoins(int32_t coins);
  void showLastWin();
  void showCreditAfterBet(int32_t coins);
  void showCredit();
  void setSpinsCountText(int32_t count);
  void showSpinNumber(int32_t number);
  void setBettingDisabled(bool disabled);
  void clearBet();
  void refreshAll();
  void saveStatistics();
  // The win display after a spin: the blinking row and, for a big win, the
  // falling pictures.
  void presentWin();
  void autoSpinTick();

  // The component ids that blink for a win in `row` with `bet` coins.
  static std::vector<uint32_t> blinkingIds(int32_t row, int32_t bet);

  bool wasShown() const { return wasShown_ != 0; }
  bool autoSpinning() const { return autoSpin_ != 0; }
  int32_t rememberedSpinsCount() const { return rememberedSpins_; }
  AnimationControl* reels();
  // The text a component shows now.
  std::wstring textOf(uint32_t id);
  // Ids whose visibility presentWin switched, in order, and whether the
  // last one ran the big-win animation (for tests).
  const std::vector<uint32_t>& lastBlinked() const { return lastBlinked_; }
  bool lastRanBigWin() const { return lastRanBigWin_; }
  // For tests that start more than one application in a process.
  static void resetRun();

private:
  static uint32_t clicked(void* target, PimApp* app, PimComponent* component, uint32_t code);
  G2Game* game() const;
  void build();
  void setText(uint32_t id, const wchar_t* format, const wchar_t* prefix, double value, bool integer);
  // Enables or disables a control; a change shows at once unless a whole
  // repaint follows (inside setBettingDisabled).
  void enable(uint32_t id, bool enabled);
  // Whether this screen's own drawing reaches the display now.
  bool drawsNow() const;
  // The coin value one step on (1) or back (-1), then the texts; the credit
  // shown net of the bet when `creditAfterBet`.
  void stepCoinValue(int step, bool creditAfterBet);
  // The spins count one step up or down, wrapping between 1 and 100.
  void stepSpinsCount(int32_t step);
  void startTimer(uint32_t intervalMs);
  void stopTimer();
  // Runs the out-of-credit offer; false when the game is ending.
  bool offerNewCredit();
  // Ends an interrupted run that cannot go on: the spins count it started
  // from, betting open again, the bet kept if there is one.
  void endRun();
  bool ending() const;

  std::unique_ptr<PimSkinStore> reelSkin_;
  std::unique_ptr<PimSkinStore> winSkin_;
  int32_t rememberedSpins_ = 1;
  uint8_t wasShown_ = 0;
  uint8_t autoSpin_ = 0;
  bool offering_ = false;
  bool repaintFollows_ = false;
  std::vector<uint32_t> lastBlinked_;
  bool lastRanBigWin_ = false;
};
