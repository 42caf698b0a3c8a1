// Ogg Vorbis encoding of rendered PCM, deterministic for the same input: the
// stream's serial number is given, not drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/music/Renderer.h"

namespace music {

// Encodes `pcm` at `quality` (-0.1 .. 1). False with `error` set when the
// encoder refuses the settings.
bool encodeOggVorbis(const Rendered& pcm, double quality, uint32_t serial, std::vector<uint8_t>* out,
                     std::string* error);

}  // namespace music
