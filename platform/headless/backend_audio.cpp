// The headless backend's audio device: it consumes buffers on the virtual
// clock and can capture what it played.
#include "platform/audio/mixer.h"
#include "platform/backend.h"

namespace plat::detail {

const AudioBackend kHeadlessAudio{audio::makeNullDevice};

}  // namespace plat::detail
