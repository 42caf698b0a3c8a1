// The installed game under one program root:
//
//   <root>/versions/<build>/   one folder per installed build, never changed
//                              once it is complete
//   <root>/current             a link to versions/<build>, replaced in one
//                              step (a new link renamed over the old one)
//   <root>/<name>              for each file of the build, a link to
//                              current/<name>: the launcher and the command
//                              that points at it keep their paths
//
// A root installed by the system's package manager holds the files of one
// build directly, with the file "build" naming it; the first update turns
// those names into links. At every moment of an installation each name leads
// to a complete build, old or new, so an installation that fails or is killed
// leaves a runnable game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "installer/Progress.h"
#include "online/Minisign.h"

class Installation {
public:
  // `key`: the key packages must be signed with; null when this build
  // trusts none (every package is then refused).
  Installation(std::filesystem::path root, const minisign::PublicKey* key);

  // The program root of an installer whose real file lies in `folder`: the
  // folder itself, or for a build's folder (<root>/versions/<build>) the
  // root above it.
  static std::filesystem::path rootOf(const std::filesystem::path& folder);

  const std::filesystem::path& root() const { return root_; }
  // The build the root holds; 0 when nothing is installed.
  uint32_t installedBuild() const;
  bool installed() const;

  // Verifies the package with the trusted key, unpacks it, asks its install
  // hook whether to go on and switches to it. False, with the reason in
  // `error`, when it was refused or failed; the installed build then stays.
  bool install(const std::string& packagePath, Progress& progress, std::string* error);

  // Asks the installed build's hook whether to go on, then removes the root.
  bool remove(Progress& progress, std::string* error);

  // Finishes a switch that was interrupted (links still to be made) and
  // clears what an interrupted unpacking left. Harmless on a tidy root.
  void tidy();

private:
  std::filesystem::path root_;
  const minisign::PublicKey* key_;
};
