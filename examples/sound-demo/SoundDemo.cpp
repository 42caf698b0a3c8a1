// Plays the game's sound effects and music through the real output device.
//   saltrun-sound-demo [effects.ogg [music.ogg]]
// Then type a line: 0 to 8 plays that effect, w0 to w8 plays it and waits,
// m starts the music or fades it out, + and - step the system volume, q quits.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "game/SoundWrapper.h"
#include "platform/files.h"
#include "platform/waveout.h"
#include "sound/PimSoundFragmentLoop.h"
#include "sound/PmSoundOGG.h"
#include "sound/PmWaveOut.h"

namespace {

// Sources load handheld paths: the file goes to "\Temp" (the cache folder).
std::string toDevicePath(const std::string& hostPath, const std::string& name) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::path(plat::cacheDirectory()) / name;
  std::filesystem::copy_file(hostPath, target, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    std::fprintf(stderr, "cannot read %s: %s\n", hostPath.c_str(), error.message().c_str());
    return {};
  }
  return "\\Temp\\" + name;
}

}  // namespace

int main(int argc, char** argv) {
  std::string effectsFile = argc > 1 ? argv[1] : SOUND_DEMO_EFFECTS;
  std::string musicFile = argc > 2 ? argv[2] : SOUND_DEMO_MUSIC;
  if (plat::waveOutGetNumDevs() == 0) {
    std::fprintf(stderr, "no sound output device\n");
    return 1;
  }
  auto effects = std::make_unique<PmSoundOGG>(false);
  std::string effectsPath = toDevicePath(effectsFile, "sound-demo-effects.ogg");
  if (effectsPath.empty() || !effects->loadFile(effectsPath)) {
    std::fprintf(stderr, "%s is not an Ogg Vorbis file\n", effectsFile.c_str());
    return 1;
  }
  SoundWrapper sounds(std::move(effects), [] { return true; });

  PimSoundFragmentLoop music;
  std::string musicPath = toDevicePath(musicFile, "sound-demo-music.ogg");
  bool haveMusic = !musicPath.empty() && music.loadFile(musicPath, PimSoundFragmentLoop::KIND_OGG);
  if (haveMusic) {
    music.insertFragment(0, 19396);
    music.appendFragment(0, 9698);
    music.appendFragment(9698, 19396);
  } else {
    std::fprintf(stderr, "no music: %s is not an Ogg Vorbis file\n", musicFile.c_str());
  }

  std::printf("0-8 effect, w0-w8 effect and wait, m music on/fade, +/- volume, q quit\n");
  for (std::string line; std::printf("> "), std::fflush(stdout), std::getline(std::cin, line);) {
    if (line == "q") break;
    if (line == "m" && haveMusic) {
      if (music.isRunning()) {
        std::printf("fading out\n");
        music.stop(true);
      } else {
        std::printf(music.start() ? "music on\n" : "music refused (the \"Mute\" setting)\n");
      }
    } else if (line == "+" || line == "-") {
      line == "+" ? volumeUp(8191) : volumeDown(8191);
      DWORD volume = 0;
      getDeviceVolume(&volume);
      std::printf("system volume %u/%u\n", volume & 0xFFFF, volume >> 16);
    } else if (!line.empty()) {
      bool wait = line[0] == 'w';
      int index = std::atoi(line.c_str() + (wait ? 1 : 0));
      int played = wait ? sounds.playEffectWait(index) : sounds.playEffect(index);
      std::printf(played ? "effect %d\n" : "effect %d dropped\n", index);
    }
  }
  music.stop(false);
  return 0;
}
