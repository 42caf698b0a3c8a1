// Decides whether a downloaded update package may be handed to the
// installer: its size is what the server announced, its layout is whole, its
// signature is valid under the key built into the game, and its signed
// metadata names this application and a build that is newer than the running
// one and the same as the one announced at login.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "online/Minisign.h"

// Random access to the package's bytes (a file, or memory in tests).
class UpdatePackageSource {
public:
  virtual ~UpdatePackageSource() = default;
  virtual uint64_t size() const = 0;
  // Exactly `length` bytes at `offset`; false when they cannot be read.
  virtual bool read(uint64_t offset, void* buffer, size_t length) = 0;
};

struct UpdateExpectation {
  std::string application = "saltrun";
  uint32_t runningBuild = 0;
  uint32_t announcedBuild = 0;
  uint64_t announcedSize = 0;
};

struct UpdateVerdict {
  bool accepted = false;
  std::string message;  // for the user when refused
  uint32_t build = 0;   // the signed build when accepted
  uint64_t payloadOffset = 0;
  uint64_t payloadSize = 0;
};

class UpdateVerifier {
public:
  UpdateVerifier(const minisign::PublicKey& key, UpdateExpectation expectation);

  UpdateVerdict verify(UpdatePackageSource& source) const;
  // The package file at a host path.
  UpdateVerdict verifyFile(const std::string& path) const;
  // A package held in memory.
  UpdateVerdict verifyBytes(std::string_view bytes) const;

private:
  minisign::PublicKey key_;
  UpdateExpectation expectation_;
};

// The public key the game trusts, built in from the .pub file the build was
// configured with.
const minisign::PublicKey& builtInUpdateKey();
// False when the build was configured without a key: it then trusts no update.
bool hasBuiltInUpdateKey();
