// The game's settings record: sound and music switches, the statistics that
// outlive a run, 24 chat phrases, and the connection settings of the online
// client. Stored in the registry under HKEY_LOCAL_MACHINE
// "Software\Velmo\Saltrun": the binary value "Options" (the game options
// block) and, in the subkey "TM", one text value per connection setting.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "game/NetClientParams.h"
#include "game/RegistryText.h"

class G2Options {
public:
  static constexpr size_t BlockSize = 2916;
  static constexpr int ChatPhraseCount = 24;
  static constexpr int ChatPhraseLength = 60;  // UTF-16 units, terminator included
  using Block = std::array<uint8_t, BlockSize>;

  // All defaults: sound and music on, credit 500, no statistics, the stock
  // chat phrases, the local service on port 800.
  G2Options();
  virtual ~G2Options();

  // true: load from the registry; false: save to it. A value that cannot be
  // read keeps the record's current content; an "Options" value of the wrong
  // type or size is also kept as "Options.damaged", with a message. A failed
  // write is reported by the registry once per run; this reports success in
  // every case.
  bool loadOrSave(bool load);

  uint8_t soundOn() const { return soundOn_; }
  uint8_t musicOn() const { return musicOn_; }
  void setSoundOn(uint8_t on) { soundOn_ = on; }
  void setMusicOn(uint8_t on) { musicOn_ = on; }

  float credit() const { return credit_; }
  float highestWin() const { return highestWin_; }
  float averageWin() const { return averageWin_; }
  uint32_t spinsPlayed() const { return spinsPlayed_; }
  void setCredit(float credit) { credit_ = credit; }
  void setHighestWin(float highestWin) { highestWin_ = highestWin; }
  void setAverageWin(float averageWin) { averageWin_ = averageWin; }
  void setSpinsPlayed(uint32_t spinsPlayed) { spinsPlayed_ = spinsPlayed; }

  // Phrase `index` (0..23) up to its terminator; empty for another index.
  std::u16string chatPhrase(int index) const;

  NetClientParams& connection() { return connection_; }
  const NetClientParams& connection() const { return connection_; }

  // The game options block as stored: 2916 bytes, little-endian.
  Block block() const;
  // Takes every field from a stored block. Anything but exactly BlockSize
  // bytes is refused and changes nothing.
  bool setBlock(std::span<const uint8_t> bytes);

private:
  uint32_t reserved0_ = 1;
  uint8_t soundOn_ = 1;
  uint8_t musicOn_ = 1;
  uint32_t reserved8_ = 32767;
  uint32_t reserved12_ = 1;
  float credit_ = 500.0f;
  float highestWin_ = 0.0f;
  float averageWin_ = 0.0f;
  uint32_t spinsPlayed_ = 0;
  std::array<std::array<char16_t, ChatPhraseLength>, ChatPhraseCount> chatPhrases_{};
  NetClientParams connection_{};
};
