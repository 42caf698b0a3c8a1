// The game object: owns the slot machine (Reelwork) and the money record
// (GameProperties) and joins them, so one call classifies three stops and
// settles the win into the credit.
#pragma once

#include <cstdint>
#include <memory>

#include "game/GameProperties.h"
#include "game/Reelwork.h"

class G2Options;

class G2Game {
public:
  // The four coin values, in the order the game screen steps through them.
  static constexpr float CoinValues[4] = {0.25f, 0.5f, 1.0f, 5.0f};

  // Starts from a copy of `properties`, with the reels created.
  explicit G2Game(const GameProperties& properties);
  virtual ~G2Game();
  G2Game(const G2Game&) = delete;
  G2Game& operator=(const G2Game&) = delete;

  // The start-up record built from the stored statistics: stored credit,
  // spins played, highest and average win; no bet, coin value 0.25, one
  // spin, no wins.
  static GameProperties startingProperties(const G2Options& options);

  Reelwork* getReelwork() { return reelwork.get(); }
  const Reelwork* getReelwork() const { return reelwork.get(); }
  GameProperties* getProperties() { return &properties; }
  const GameProperties* getProperties() const { return &properties; }

  void setBet(int32_t coins) { properties.setBet(coins); }
  void betOne() { properties.cycleBet(); }
  void betMax() { properties.setBet(3); }

  // Classifies the stops and settles the result; returns the new credit.
  float evaluate(int32_t stop1, int32_t stop2, int32_t stop3);

  // Copies the statistics (credit, spins played, highest win and the average
  // of GameProperties::averageWinForStatistics) into `options` and saves the
  // options to the registry.
  void saveStatistics(G2Options& options) const;

private:
  std::unique_ptr<Reelwork> reelwork;
  GameProperties properties;
};
