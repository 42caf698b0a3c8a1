// WndOptions: the options screen. Sound volume (a slider and the volume
// keys), the sound-effect switch with its notes, the music switch with the
// turning record, CHECK UPDATES and BACK.
//
// CHECK UPDATES runs the application's update session, which decides every
// step; the screen shows them as the game's message boxes and answers with
// the buttons pressed.
#pragma once

#include <memory>
#include <string>

#include "game/screens/WndCompositor.h"
#include "online/UpdateView.h"

class AppCheckBox;
class AppSlider;
class OptionsControlAnimation;
class RWMessageBox;

class WndOptions : public WndCompositor, public UpdateView {
public:
  enum Id : uint32_t {
    kBackground = 2,
    kTitle = 3,
    kVolume = 4,
    kBack = 5,
    kSound = 6,
    kPlinth = 7,
    kMusic = 8,
    kUpdate = 9,
    kSoundLabel = 10,
    kMusicLabel = 11,
    kPlus = 13,
    kMinus = 14,
    kArm = 16,
    kNote1 = 24,
    kNote2 = 25,
    kNote3 = 26,
  };
  static constexpr uint16_t kDiscTimer = 22;
  static constexpr uint32_t kDiscMs = 30;
  static constexpr int32_t kDiscStep = 30;
  // One slider step of the wave-out volume: eight steps span 0..65535.
  static constexpr uint32_t kVolumeUnit = 8191;
  static constexpr uint32_t kNoteDelayMs = 100;
  // The message boxes of the update check: the conversation's and the
  // server's text.
  static constexpr uint32_t kUpdateBox = 12;
  static constexpr uint32_t kServerTextBox = 23;

  WndOptions(ScreenContext& context, PimElement* owner);
  ~WndOptions() override;

  uint32_t paint(PimPainter* painter) override;
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;
  uint32_t onShowing(PimApp* app) override;
  uint32_t onHidden(PimApp* app) override;
  uint32_t onKeyVolumeUp(PimApp* app, bool pressed) override;
  uint32_t onKeyVolumeDown(PimApp* app, bool pressed) override;
  uint32_t onKeyBack(PimApp* app, bool pressed) override;

  void volumeChanged();
  void soundToggled();
  void musicToggled();
  // The update check: connect, compare builds, offer, download, install.
  virtual void checkUpdates();
  void back();

  int32_t volumeLevel() const { return volumeLevel_; }
  int32_t discAngle() const { return discAngle_; }
  uint8_t soundSwitch() const { return sound_; }
  uint8_t musicSwitch() const { return music_; }

  // The level of the wave-out volume: its left channel over one unit.
  static int32_t currentVolumeLevel();

  // The update check's boxes.
  bool askToConnect() override;
  bool offerRetry(const std::string& text, bool progress) override;
  void tell(const std::string& text, Box box) override;
  bool offer(const std::string& text) override;
  int32_t wait(const std::string& text, bool progress, Box box) override;
  void progress(const std::string& text) override;
  void endWait(int32_t result) override;
  bool waiting() const override;
  bool closing() const override;
  void done() override;
  void quitForInstaller() override;

  // The box that waits for the server, or null.
  RWMessageBox* waitingBox() const { return waiting_.get(); }

private:
  // A box of the conversation; runs until a button or the session ends it.
  std::unique_ptr<RWMessageBox> updateBox(uint32_t buttonSet, const std::wstring& text, bool progress,
                                          uint32_t id = kUpdateBox);
  int32_t showBox(uint32_t buttonSet, const std::wstring& text, bool progress = false, uint32_t id = kUpdateBox);
  void restartDiscTimer();

  static uint32_t clicked(void* target, PimApp* app, PimComponent* component, uint32_t code);
  void addImage(uint32_t layer, uint32_t id, const char* entry);
  void addLabel(uint32_t id, const char* entry, const wchar_t* caption);
  void saveSwitches();
  void updateSlider();
  void stepVolume(bool up);

  uint8_t sound_ = 1;
  uint8_t music_ = 1;
  int32_t volumeLevel_ = 0;
  int32_t discAngle_ = 0;
  AppSlider* slider_ = nullptr;
  AppCheckBox* soundBox_ = nullptr;
  AppCheckBox* musicBox_ = nullptr;
  OptionsControlAnimation* arm_ = nullptr;
  std::unique_ptr<RWMessageBox> waiting_;
};
