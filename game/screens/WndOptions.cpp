/*
 * Runs the options screen. At construction it copies the sound and music switches from the options
 * and the device volume as a level from 0 to 8, then builds the slider, the check boxes, the
 * labels, the notes, the update button and the tone-arm animation; every notification goes through
 * clicked. Each switch change is written to the options and saved at once, and when both switches
 * are off the volume slider is disabled and dimmed. While music is on, an element timer turns the
 * record and repaints; paint draws the record over the components and any update box over both.
 * CHECK UPDATES hands control to the update session, which calls the UpdateView methods to open,
 * change and end boxes.
 */
#include "game/screens/WndOptions.h"

#include "game/G2Options.h"
#include "game/SoundWrapper.h"
#include "game/screens/GameDrawing.h"
#include "game/screens/OptionsControlAnimation.h"
#include "game/screens/RWMessageBox.h"
#include "game/screens/ScreenBasics.h"
#include "game/screens/ScreenContext.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "online/UpdateSession.h"
#include "platform/clock.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "sound/PimSoundFragmentLoop.h"
#include "sound/PmWaveOut.h"
#include "ui/AppButton.h"
#include "ui/AppCheckBox.h"
#include "ui/AppImage.h"
#include "ui/AppSlider.h"
#include "ui/AppTextEx.h"

namespace {

// The slider's opacity, in percent, while both switches are off.
constexpr int32_t kDisabledSliderOpacity = 45;

// Passed to doModal for boxes that have no time limit.
constexpr uint32_t kForever = 0xFFFFFFFF;

}  // namespace

int32_t WndOptions::currentVolumeLevel() {
  DWORD volume = 0;
  // A failed volume query reads as level 0.
  if (!getDeviceVolume(&volume)) {
    return 0;
  }
  // Only the low 16 bits, the left channel, are used. For example, 0xFFFF gives 65535 / 8191 = 8,
  // and 32768 gives 4.
  return static_cast<int32_t>((volume & 0xFFFF) / kVolumeUnit);
}

WndOptions::WndOptions(ScreenContext& context, PimElement* owner) : WndCompositor(context, 1, owner) {
  // The switches are copied before any component is built, so the check boxes, notes, arm and
  // slider state all start from the saved options.
  sound_ = context.options().soundOn() ? 1 : 0;
  music_ = context.options().musicOn() ? 1 : 0;
  volumeLevel_ = currentVolumeLevel();

  addComponent(1, new AppImage(kBackground, 0, 0, 240, 320, skinImage("GameBackground"), nullptr));

  addTitleBar(kTitle, "wndOptionsTitle", L"OPTIONS", 0, 1);

  RECT thumb = skinRect("wndOptionsSoundVolume");
  RECT track = skinRect("wndOptionsSoundVolumeBackground");
  // The slider is placed at the thumb's top-left corner but takes the track's size.
  slider_ = new AppSlider(kVolume, thumb.left, thumb.top, rectWidth(track), rectHeight(track), nullptr);
  slider_->setImages(skinImage("wndOptionsSoundVolumeBackground"), skinImage("wndOptionsSoundVolume"));
  slider_->setActiveImages(skinImage("wndOptionsSoundVolumeBackground"), skinImage("wndOptionsSoundVolume"));
  slider_->setDisabledImages(skinImage("wndOptionsSoundVolumeBackground"), skinImage("wndOptionsSoundVolume"));
  slider_->setColourKey(skinKey("wndOptionsSoundVolume"));
  slider_->setMinimum(0);
  // The range 0 to 8 matches the levels that currentVolumeLevel can return.
  slider_->setMaximum(8);
  slider_->setStep(1);
  slider_->setValue(volumeLevel_);
  slider_->setNotify(this, clicked);
  addComponent(2, slider_);

  addEmbossedButton(kBack, "wndOptionsDone", L"BACK", clicked);

  RECT speaker = skinRect("wndOptionsSoundCheckboxActive");
  soundBox_ = new AppCheckBox(kSound, speaker.left, speaker.top, rectWidth(speaker), rectHeight(speaker), nullptr);
  soundBox_->setNormalImage(skinImage("wndOptionsSoundCheckboxActive"));
  soundBox_->setPushedImage(skinImage("wndOptionsSoundCheckbox"));
  soundBox_->setDisabledImage(skinImage("wndOptionsSoundCheckbox"));
  soundBox_->setColourKey(skinKey("wndOptionsSoundCheckboxActive"));
  soundBox_->setChecked(sound_ != 0);
  soundBox_->setNotify(this, clicked);
  addComponent(2, soundBox_);

  // The plinth image sits in layer 2, under the music check box in layer 3 at the same rectangle.
  addImage(2, kPlinth, "wndOptionsMusicCheckbox");

  RECT plinth = skinRect("wndOptionsMusicCheckbox");
  musicBox_ = new AppCheckBox(kMusic, plinth.left, plinth.top, rectWidth(plinth), rectHeight(plinth), nullptr);
  musicBox_->setNormalImage(skinImage("wndOptionsMusicDiskActive"));
  musicBox_->setPushedImage(skinImage("wndOptionsMusicDiskActive"));
  musicBox_->setColourKey(skinKey("wndOptionsMusicDiskActive"));
  musicBox_->setChecked(music_ != 0);
  musicBox_->setNotify(this, clicked);
  addComponent(3, musicBox_);

  RECT card = skinRect("wndOptionsUpdate");
  auto* update = new AppButton(kUpdate, card.left, card.top, rectWidth(card), rectHeight(card), nullptr);
  update->setNormalImage(skinImage("wndOptionsUpdate"));
  update->setPushedImage(skinImage("wndOptionsUpdate"));
  update->setColourKey(skinKey("wndOptionsUpdate"));
  update->setCaption(L"CHECK UPDATES");
  update->setNormalFont(skinFont("MMFont"));
  update->setPushedFont(skinFont("MMFontPushed"));
  update->setDisabledFont(skinFont("MMFontDisable"));
  update->setTextFormat(0);
  update->setNotify(this, clicked);
  addComponent(2, update);

  addLabel(kSoundLabel, "wndOptionsSound", L"SOUND");
  addLabel(kMusicLabel, "wndOptionsMusic", L"MUSIC");
  addImage(2, kPlus, "wndOptionsSoundVolumePlus");
  addImage(2, kMinus, "wndOptionsSoundVolumeMinus");
  addImage(2, kNote1, "wndOptionsSoundVolumeNote1");
  addImage(2, kNote2, "wndOptionsSoundVolumeNote2");
  addImage(2, kNote3, "wndOptionsSoundVolumeNote3");
  for (uint32_t id : {kNote1, kNote2, kNote3}) {
    // The three notes are visible only while sound is on.
    findComponent(id)->setVisible(sound_);
  }

  RECT arm = skinRect("musControl0");
  arm_ = new OptionsControlAnimation(kArm, arm.left, arm.top, rectWidth(arm), rectHeight(arm), nullptr);
  arm_->addFrame(skinImage("musControl0"));
  arm_->addFrame(skinImage("musControl1"));
  arm_->setColourKey(skinKey("musControl0"));
  // Music on starts the arm at frame 1 with direction 0; music off starts it at frame 0 with
  // direction 1.
  arm_->setDirection(music_ ? 0 : 1);
  arm_->setFrameIndex(music_ ? 1 : 0);
  addComponent(4, arm_);

  // Must follow the switch copies, because it reads them to decide whether the slider is disabled.
  updateSlider();
}

WndOptions::~WndOptions() {
  // The disc timer is stopped here as well as in onHidden, covering a screen destroyed without
  // being hidden.
  killElementTimer(this, kDiscTimer);
}

void WndOptions::addImage(uint32_t layer, uint32_t id, const char* entry) {
  RECT at = skinRect(entry);
  auto* image = new AppImage(id, at.left, at.top, rectWidth(at), rectHeight(at), skinImage(entry), nullptr);
  image->setColourKey(skinKey(entry));
  addComponent(layer, image);
}

void WndOptions::addLabel(uint32_t id, const char* entry, const wchar_t* caption) {
  RECT at = skinRect(entry);
  auto* label = new AppText(id, at.left, at.top, rectWidth(at), rectHeight(at), nullptr);
  label->setText(caption);
  label->setFont(skinFont("SmallFont"));
  label->setTextFormat(1);
  addComponent(2, label);
}

void WndOptions::updateSlider() {
  // The slider is disabled only when both sound and music are off; either switch on enables it at
  // full opacity.
  const bool disabled = !sound_ && !music_;
  slider_->setDisabled(disabled ? 1 : 0);
  slider_->setOpacity(disabled ? kDisabledSliderOpacity : 100);
}

uint32_t WndOptions::clicked(void* target, PimApp*, PimComponent* component, uint32_t code) {
  // Volume changes from the slider also arrive as NC_CLICKED and are routed here by their id.
  if (code != NC_CLICKED) {
    return 1;
  }
  auto* self = static_cast<WndOptions*>(target);
  switch (component->getId()) {
    case kVolume: self->volumeChanged(); break;
    case kBack: self->back(); break;
    case kSound: self->soundToggled(); break;
    case kMusic: self->musicToggled(); break;
    case kUpdate: self->checkUpdates(); break;
    default: break;
  }
  return 1;
}

uint32_t WndOptions::paint(PimPainter* painter) {
  if (!painter) {
    return 0;
  }
  // The whole paint is one update, so the components, the record and any box appear together.
  painter->beginUpdate(nullptr, nullptr);
  // A box shown over the screen (the update check's) goes over the record.
  PimCompositor* box = overlay();
  // The overlay is detached so the base paint leaves it out; it is restored and drawn last, on top
  // of the record.
  setOverlay(nullptr);
  WndCompositor::paint(painter);
  setOverlay(box);
  // The record keeps the angle it has turned to across repaints; the arm
  // rests on top of it.
  if (music_ && discAngle_ % 360 != 0 && canvasDrawingAllowed()) {
    if (PimBitmap* disc = skinImage("wndOptionsMusicDiskM")) {
      RECT at = skinRect("wndOptionsMusicDiskM");
      // The disc is rotated about its centre, which is its skin rectangle's top-left corner plus
      // half its size.
      drawRotated(painter->canvas(), *disc, static_cast<float>(discAngle_), at.left + disc->width() / 2,
                  at.top + disc->height() / 2, disc->width() / 2, disc->height() / 2, skinKey("wndOptionsMusicDiskM"));
      // The arm is painted again so it stays above the rotated disc.
      arm_->paint(painter);
    }
  }
  if (box) {
    box->paint(painter);
  }
  painter->endUpdate(nullptr);
  return 1;
}

uint32_t WndOptions::onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  if (message == PIM_WM_SETFOCUS) {
    // A focus change repaints and still falls through to the base handler.
    paint(pimPainter());
  } else if (message == PIM_WM_ELEMENT_TIMER && (wParam & 0xFFFF) == kDiscTimer) {
    // Each tick adds 30 degrees modulo 360. For example, 330 becomes 0, so after every twelfth
    // tick the record is at rest and not drawn.
    discAngle_ = (discAngle_ + kDiscStep) % 360;
    paint(pimPainter());
    *handled = 1;
    return 0;
  }
  // Timer ticks consume the message; everything else goes to the base handler.
  return WndCompositor::onMessage(app, message, wParam, lParam, handled);
}

uint32_t WndOptions::onShowing(PimApp*) {
  // The record turns only while music is on.
  if (music_) {
    setElementTimer(this, kDiscTimer, kDiscMs);
  }
  return 0;
}

uint32_t WndOptions::onHidden(PimApp*) {
  killElementTimer(this, kDiscTimer);
  return 0;
}

void WndOptions::volumeChanged() {
  const int32_t value = slider_->value();
  // The gap between the slider and the remembered level is walked one unit at a time. For example,
  // level 3 and slider 6 give three volumeUp calls; level 5 and slider 2 give three volumeDown
  // calls.
  const int32_t steps = value - volumeLevel_;
  for (int32_t i = 0; i < steps; ++i) {
    volumeUp(kVolumeUnit);
  }
  for (int32_t i = 0; i > steps; --i) {
    volumeDown(kVolumeUnit);
  }
  // The click plays only when the level actually changed.
  if (steps != 0) {
    context().play(SoundWrapper::EFFECT_CLICK);
  }
  // The level is taken from the slider, not read back from the device.
  volumeLevel_ = value;
  paint(pimPainter());
}

void WndOptions::stepVolume(bool up) {
  if (up) {
    volumeUp(kVolumeUnit);
  } else {
    volumeDown(kVolumeUnit);
  }
  // Unlike volumeChanged, this reads the level back from the device, so the slider shows whatever
  // the device actually holds.
  volumeLevel_ = currentVolumeLevel();
  slider_->setValue(volumeLevel_);
  context().play(SoundWrapper::EFFECT_CLICK);
  paint(pimPainter());
}

uint32_t WndOptions::onKeyVolumeUp(PimApp*, bool pressed) {
  // The volume keys act on press only and do nothing while the slider is disabled, yet they always
  // report the key as handled.
  if (pressed && !slider_->isDisabled()) {
    stepVolume(true);
  }
  return 1;
}

uint32_t WndOptions::onKeyVolumeDown(PimApp*, bool pressed) {
  if (pressed && !slider_->isDisabled()) {
    stepVolume(false);
  }
  return 1;
}

uint32_t WndOptions::onKeyBack(PimApp*, bool pressed) {
  // Acts on release, like WndModalPage; back saves the switches before the run ends.
  if (!pressed) {
    back();
  }
  return 1;
}

void WndOptions::soundToggled() {
  ScreenContext* app = &context();
  if (app) {
    // Sound is forced on for the click, so the click is heard even when the switch is turning
    // sound off.
    app->options().setSoundOn(1);  // so that the click is heard either way
    app->play(SoundWrapper::EFFECT_CLICK);
  }
  sound_ = sound_ ? 0 : 1;
  updateSlider();
  if (app) {
    app->options().setSoundOn(sound_);
  }
  soundBox_->setChecked(sound_ != 0);
  paint(pimPainter());

  const uint32_t order[3] = {kNote1, kNote2, kNote3};
  for (int step = 0; step < 3; ++step) {
    // The notes appear in the order 1, 2, 3 and disappear in the order 3, 2, 1. For example, with
    // sound off, step 0 picks index 2, which is kNote3.
    PimComponent* note = findComponent(order[sound_ ? step : 2 - step]);
    note->setVisible(sound_);
    if (PimPainter* painter = pimPainter()) {
      RECT area = *note->getBounds();
      RECT saved;
      // Each note's change is first painted inside that note's bounds only; after kNoteDelayMs a
      // full paint follows.
      painter->beginUpdate(&area, &saved);
      WndCompositor::paint(painter);
      painter->endUpdate(&saved);
    }
    plat::sleep(kNoteDelayMs);
    paint(pimPainter());
  }
  saveSwitches();
}

void WndOptions::musicToggled() {
  ScreenContext* app = &context();
  if (app) {
    app->play(SoundWrapper::EFFECT_CLICK);
  }
  // Music is stopped before the switch flips, whatever its new state.
  stopMusic();
  music_ = music_ ? 0 : 1;
  musicBox_->setChecked(music_ != 0);
  if (app) {
    app->options().setMusicOn(music_);
  }
  updateSlider();
  arm_->setDirection(music_);
  arm_->start();
  if (music_) {
    setElementTimer(this, kDiscTimer, kDiscMs);
    if (app) {
      if (PimSoundFragmentLoop* old = app->music()) {
        // The old music object is removed from the context before it is deleted, and startMusic
        // then creates a fresh one.
        app->setMusic(nullptr);
        delete old;
      }
    }
    startMusic();
  } else {
    killElementTimer(this, kDiscTimer);
    // Resetting the angle to 0 stops paint from drawing the rotated record.
    discAngle_ = 0;
  }
  saveSwitches();
  paint(pimPainter());
}

void WndOptions::saveSwitches() {
  if (ScreenContext* app = &context()) {
    // Both switches are written together and then loadOrSave is called with false, so each toggle
    // is saved immediately.
    app->options().setSoundOn(sound_);
    app->options().setMusicOn(music_);
    app->options().loadOrSave(false);
  }
}

// ---- The update check ------------------------------------------------------

std::unique_ptr<RWMessageBox> WndOptions::updateBox(uint32_t buttonSet, const std::wstring& text, bool progress,
                                                    uint32_t id) {
  auto box = std::make_unique<RWMessageBox>(context(), id, buttonSet, this);
  // Empty text leaves the box's message as it is; askToConnect relies on this.
  if (!text.empty()) {
    box->setMessageText(text);
  }
  if (progress) {
    box->showConnectionProgress();
  }
  return box;
}

int32_t WndOptions::showBox(uint32_t buttonSet, const std::wstring& text, bool progress, uint32_t id) {
  auto box = updateBox(buttonSet, text, progress, id);
  int32_t result = box->doModal(kForever);
  // The box is released before the repaint, so the screen is redrawn without it.
  box.reset();
  paint(pimPainter());
  return result;
}

void WndOptions::restartDiscTimer() {
  // The disc timer restarts only while music is on.
  if (music_) {
    setElementTimer(this, kDiscTimer, kDiscMs);
  }
}

void WndOptions::checkUpdates() {
  ScreenContext& app = context();
  // Each round plays a click and stops the record, then runs the session; the loop repeats while
  // run returns true. done() restarts the timer afterwards.
  do {
    app.play(SoundWrapper::EFFECT_CLICK);
    killElementTimer(this, kDiscTimer);
  } while (app.updateSession().run(*this, app.options().connection(), app.updateKey()));
}

// Only RETRY counts as consent.
bool WndOptions::askToConnect() { return showBox(RWMessageBox::RetryCancel, L"") == RWMessageBox::IdRetry; }

bool WndOptions::offerRetry(const std::string& text, bool progress) {
  return showBox(RWMessageBox::RetryCancel, ScreenContext::widen(text), progress) == RWMessageBox::IdRetry;
}

void WndOptions::tell(const std::string& text, Box box) {
  // The box id is kServerTextBox for server text and kUpdateBox for everything else.
  showBox(RWMessageBox::OkAtYes, ScreenContext::widen(text), false, box == Box::ServerText ? kServerTextBox : kUpdateBox);
}

bool WndOptions::offer(const std::string& text) {
  return showBox(RWMessageBox::YesNo, ScreenContext::widen(text)) == RWMessageBox::IdYes;
}

int32_t WndOptions::wait(const std::string& text, bool progress, Box box) {
  // The box is kept in waiting_, so progress and endWait can reach it while its modal run blocks
  // here; it is cleared once the run ends.
  waiting_ = updateBox(RWMessageBox::Cancel, ScreenContext::widen(text), progress,
                       box == Box::ServerText ? kServerTextBox : kUpdateBox);
  paint(pimPainter());
  int32_t result = waiting_->doModal(kForever);
  waiting_.reset();
  return result;
}

void WndOptions::progress(const std::string& text) {
  // Progress text that arrives with no waiting box is dropped.
  if (waiting_) {
    waiting_->setMessageText(ScreenContext::widen(text));
    paint(pimPainter());
  }
}

void WndOptions::endWait(int32_t result) {
  // Ends only a box that is still running, so a late or repeated call does nothing.
  if (waiting()) {
    waiting_->endModal(result, 0);
  }
}

bool WndOptions::waiting() const { return waiting_ && waiting_->running(); }

bool WndOptions::closing() const { return context().closing(); }

void WndOptions::done() {
  restartDiscTimer();
  paint(pimPainter());
}

void WndOptions::quitForInstaller() {
  // The installer replaces the game: make way for it.
  hide();
  // Ends with 2, the same result as BACK, but the switches are not saved on this path.
  endModal(2, 0);
  context().requestQuit();
}

void WndOptions::back() {
  // The timer is stopped before the modal run ends, and the switches are saved before the click
  // plays.
  killElementTimer(this, kDiscTimer);
  saveSwitches();
  context().play(SoundWrapper::EFFECT_CLICK);
  endModal(2, 0);
}
