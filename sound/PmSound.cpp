/*
 * Lets one player at a time own a source, checked and changed under the source's lock.
 */
#include "sound/PmSound.h"

bool PmSound::claim(PmWaveOut* player) {
  Guard guard(*this);
  bool taken = owner_ == nullptr || owner_ == player;
  if (taken) owner_ = player;
  return taken;
}

void PmSound::unclaim() {
  Guard guard(*this);
  owner_ = nullptr;
}
