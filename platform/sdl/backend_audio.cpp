// The real backend's audio device: SDL2's.
#include "platform/audio/mixer.h"
#include "platform/backend.h"

namespace plat::detail {

const AudioBackend kRealAudio{audio::makeSdlDevice};

}  // namespace plat::detail
