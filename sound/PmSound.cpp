#include "sound/PmSound.h"

bool PmSound::claim(PmWaveOut* player) {
  lock();
  bool taken = owner_ == nullptr || owner_ == player;
  if (taken) owner_ = player;
  unlock();
  return taken;
}

void PmSound::unclaim() {
  lock();
  owner_ = nullptr;
  unlock();
}
