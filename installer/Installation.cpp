/*
 * Installs, tidies and removes a game kept as numbered build folders under one root and switched
 * by a link named current. install reads the package file once and has the verifier check those
 * same bytes against the running build. It then unpacks the payload into a kWorkPrefix folder
 * inside versions, checks reserved and required names, and asks the package's own hook. Last, it
 * renames the folder to versions/<build> and replaces the current link. tidy runs before unpacking
 * and again after the switch; remove asks the installed hook, then deletes the whole root.
 */
#include "installer/Installation.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "installer/Failure.h"
#include "installer/PayloadFolder.h"
#include "installer/PayloadReader.h"
#include "online/Minisign.h"
#include "online/UpdatePackage.h"
#include "online/UpdateVerifier.h"
#include "platform/library.h"
#include "setup/KVSetup.h"

namespace fs = std::filesystem;

namespace {

// Paths relative to the root; installedBuild and tidy expect the current link to read exactly
// versions/<build>, a relative path.
constexpr const char* kVersions = "versions";
constexpr const char* kCurrent = "current";
constexpr const char* kBuildFile = "build";
constexpr const char* kHook = "libKVSetup.so";
// Names that make a root a runnable game: without them a package is refused.
constexpr const char* kRequired[] = {"runner", "saltrun", kHook};
// Names inside the root that belong to the installer, never to a package.
constexpr const char* kReserved[] = {kVersions, kCurrent, kBuildFile};
// Work in progress: removed by the next run when an installer was stopped.
constexpr std::string_view kWorkPrefix = ".saltrun-install-";

// Accepts only a whole decimal number that fits in 32 bits, because from_chars must use every byte
// without error: "42" gives 42, while "42 ", "+42", "" and "4294967296" give nothing.
std::optional<uint32_t> parseBuild(std::string_view text) {
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Reads the file in 64 KiB pieces and stops as soon as the running size passes limit, so an
// oversized file is never held whole. A file of exactly limit bytes is kept. Empty is returned for
// a file that cannot be opened, for an empty file, and (with *tooLarge set) for one over the
// limit.
std::string readAll(const fs::path& path, uint64_t limit, bool* tooLarge) {
  *tooLarge = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes;
  char piece[1 << 16];
  // On the last, partial piece read fails but gcount still holds the count, so the tail is
  // appended before the loop ends.
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    bytes.append(piece, static_cast<size_t>(in.gcount()));
    if (bytes.size() > limit) {
      *tooLarge = true;
      return {};
    }
  }
  return bytes;
}

// The build the package's signature block claims (checked by the verifier
// afterwards, which compares it with what it verified).
std::optional<uint32_t> claimedBuild(std::string_view package) {
  std::string ignored;
  // The header is parsed from at most kMaxHeader bytes, and parse errors are discarded because any
  // failure just means no claimed build.
  auto header = update_package::parseHeader(package.substr(0, update_package::kMaxHeader), &ignored);
  if (!header) return std::nullopt;
  uint64_t start = header->headerSize + header->payloadSize;
  // Testing start against the size first keeps the unsigned subtraction from wrapping. The
  // signature must fill exactly the rest: with a header of 100, a payload of 1000 and a package of
  // 1200 bytes, signatureSize must be 100.
  if (start > package.size() || header->signatureSize != package.size() - start) return std::nullopt;
  auto signature = minisign::parseSignature(package.substr(static_cast<size_t>(start)), &ignored);
  if (!signature) return std::nullopt;
  auto metadata = update_package::parseMetadata(signature->trustedComment);
  if (!metadata) return std::nullopt;
  return metadata->build;
}

// symlink_status does not follow the link, and on error its status is not a link, so a missing
// path reads as false.
bool isLink(const fs::path& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(path, error));
}

// Replaces whatever is at `path` by a link to `target` in one step.
bool placeLink(const fs::path& path, const fs::path& target) {
  std::error_code error;
  // Already the wanted link, so nothing changes and repeated tidy runs leave settled links alone.
  if (isLink(path) && fs::read_symlink(path, error) == target && !error) return true;
  // The new link is made beside path under a kWorkPrefix name and renamed over it, so path is
  // replaced in one step; a leftover from a killed run is removed first here, or later by tidy.
  fs::path fresh = path.parent_path() / (std::string(kWorkPrefix) + "link-" + path.filename().string());
  fs::remove(fresh, error);
  fs::create_symlink(target, fresh, error);
  if (error) return false;
  fs::rename(fresh, path, error);
  if (error) {
    fs::remove(fresh, error);
    return false;
  }
  return true;
}

// The install hook, loaded from the package being installed.
class Hook {
public:
  // Loads the library and looks up all four entry points, keeping any failure in error_ instead of
  // stopping; the call methods use the pointers directly, so callers must check usable() first.
  explicit Hook(const fs::path& file) {
    std::string reason;
    library_ = plat::loadLibrary(file.string(), &reason);
    if (!library_) {
      error_ = "the install hook cannot be loaded: " + reason;
      return;
    }
    installInit_ = reinterpret_cast<InstallInitFunction>(plat::libraryFunction(library_, "Install_Init"));
    installExit_ = reinterpret_cast<InstallExitFunction>(plat::libraryFunction(library_, "Install_Exit"));
    uninstallInit_ = reinterpret_cast<UninstallInitFunction>(plat::libraryFunction(library_, "Uninstall_Init"));
    uninstallExit_ = reinterpret_cast<UninstallExitFunction>(plat::libraryFunction(library_, "Uninstall_Exit"));
    if (!installInit_ || !installExit_ || !uninstallInit_ || !uninstallExit_)
      error_ = "the install hook lacks one of its four functions";
  }
  ~Hook() {
    if (library_) plat::freeLibrary(library_);
  }
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;

  // True when loading succeeded; otherwise the stored reason goes to error through fail and the
  // result is false.
  bool usable(std::string* error) const { return error_.empty() || fail(error, error_); }
  // The hook keeps its own copy of the platform, so no window of ours means
  // anything to it: its boxes have no owner.
  int installInit(bool previouslyInstalled, const std::string& folder) const {
    return installInit_(nullptr, BOOL{1}, previouslyInstalled ? BOOL{1} : BOOL{0}, folder.c_str());
  }
  int installExit(const std::string& folder) const { return installExit_(nullptr, folder.c_str(), 0, 0, 0, 0, 0); }
  int uninstallInit(const std::string& folder) const { return uninstallInit_(nullptr, folder.c_str()); }
  int uninstallExit() const { return uninstallExit_(nullptr); }

private:
  plat::LibraryHandle library_ = nullptr;
  std::string error_;
  InstallInitFunction installInit_ = nullptr;
  InstallExitFunction installExit_ = nullptr;
  UninstallInitFunction uninstallInit_ = nullptr;
  UninstallExitFunction uninstallExit_ = nullptr;
};

// A folder being filled, removed again unless kept.
class WorkFolder {
public:
  // Deletes its folder and everything in it on destruction unless keep() was called. install calls
  // keep() right after the successful rename, so every earlier return removes the half-filled
  // staging folder.
  explicit WorkFolder(fs::path path) : path_(std::move(path)) {}
  ~WorkFolder() {
    if (!kept_) {
      std::error_code ignored;
      fs::remove_all(path_, ignored);
    }
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& path() const { return path_; }
  void keep() { kept_ = true; }

private:
  fs::path path_;
  bool kept_ = false;
};

}  // namespace

// key is kept as a pointer, not copied, so the key it points to must stay alive while install
// runs.
Installation::Installation(fs::path root, const minisign::PublicKey* key) : root_(std::move(root)), key_(key) {}

// Only a numeric last part directly under a folder named versions counts: "/opt/g/versions/12"
// gives "/opt/g", while "/opt/g/versions/beta" and "/opt/g" are returned as they are, after
// normalising.
fs::path Installation::rootOf(const fs::path& folder) {
  fs::path clean = folder.lexically_normal();
  if (clean.has_filename() && clean.parent_path().filename() == kVersions && parseBuild(clean.filename().string()))
    return clean.parent_path().parent_path();
  return clean;
}

// The link layout wins. When current is a link, its target must be versions/<number>, or the
// result is 0 even if a build file exists: "versions/57" gives 57, but "/x/versions/57" gives 0.
// Only a root without the link falls back to the first line of the build file.
uint32_t Installation::installedBuild() const {
  std::error_code error;
  fs::path current = root_ / kCurrent;
  if (isLink(current)) {
    fs::path target = fs::read_symlink(current, error);
    if (!error && target.parent_path() == kVersions) {
      if (auto build = parseBuild(target.filename().string())) return *build;
    }
    return 0;
  }
  std::ifstream in(root_ / kBuildFile);
  std::string text;
  if (in && std::getline(in, text)) {
    if (auto build = parseBuild(text)) return *build;
  }
  return 0;
}

bool Installation::installed() const {
  std::error_code error;
  // Any one mark counts: the link of an updated root, the launcher, or the build file of a
  // package-manager root. Errors from exists read as absent.
  return isLink(root_ / kCurrent) || fs::exists(root_ / "runner", error) || fs::exists(root_ / kBuildFile, error);
}

void Installation::tidy() {
  // Every step ignores errors and either goes on or stops quietly, so tidy can run on a root in
  // any state.
  std::error_code error;
  // Work items sit in the root (link work names from placeLink) and in versions (staging folders).
  // They are collected first and removed after the listing, so no folder changes while it is being
  // iterated.
  for (const fs::path& folder : {root_, root_ / kVersions}) {
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (it->path().filename().string().starts_with(kWorkPrefix)) leftovers.push_back(it->path());
    }
    // A missing or unreadable folder ends its listing with an error; clearing it lets the next
    // folder and the later steps run.
    error.clear();
    for (const fs::path& leftover : leftovers) fs::remove_all(leftover, error);
  }
  fs::path current = root_ / kCurrent;
  if (!isLink(current)) return;
  fs::path target = fs::read_symlink(current, error);
  if (error) return;
  // The link target is relative (versions/<build>), so it is resolved against the root; if it does
  // not reach a folder, nothing else is touched.
  fs::path build = root_ / target;
  if (!fs::is_directory(build, error)) return;
  // Every name of the current build reachable from the root.
  std::set<std::string> names;
  for (fs::directory_iterator it(build, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    names.insert(name);
    // Each root name links to current/<name>, not into the build itself, so a later switch only
    // has to replace current. A plain file of the package-manager layout with the same name is
    // replaced by the link here.
    placeLink(root_ / name, fs::path(kCurrent) / name);
  }
  // A listing that failed part-way leaves the set incomplete; stopping here keeps links that may
  // still be needed.
  if (error) return;
  // Links of names the current build no longer has.
  for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
    fs::path path = it->path();
    std::string name = path.filename().string();
    std::error_code readError;
    // Only links whose first step is current are removed, so real files and links leading
    // elsewhere stay. For example, after a move to a build without docs, root/docs -> current/docs
    // goes.
    if (names.count(name) || !isLink(path)) continue;
    fs::path pointsTo = fs::read_symlink(path, readError);
    if (!readError && pointsTo.begin() != pointsTo.end() && *pointsTo.begin() == kCurrent) {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  }
  error.clear();
  // Builds other than the current one, and the build file of the layout
  // before the first update.
  std::vector<fs::path> old;
  // Every folder in versions whose name differs from the current target's is deleted, newer builds
  // included.
  for (fs::directory_iterator it(root_ / kVersions, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename() != target.filename()) old.push_back(it->path());
  }
  for (const fs::path& path : old) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::error_code ignored;
  // The build file only matters while there is no current link, and by now the link exists.
  fs::remove(root_ / kBuildFile, ignored);
}

bool Installation::install(const std::string& packagePath, Progress& progress, std::string* error) {
  progress.update(0, "Reading the package");
  bool tooLarge = false;
  std::error_code fileError;
  // Checked before reading, so a missing path or a folder gets its own message instead of "cannot
  // be read".
  if (!fs::is_regular_file(packagePath, fileError)) return fail(error, "no package file at " + packagePath);
  std::string package = readAll(packagePath, update_package::kMaxPackageBytes, &tooLarge);
  if (tooLarge) return fail(error, "the package is larger than 256 MiB");
  if (package.empty()) return fail(error, "the package cannot be read: " + packagePath);

  // The bytes verified are the bytes unpacked: the file is read once.
  progress.update(5, "Verifying the signature");
  if (!key_) return fail(error, "This build of Saltrun trusts no update key, so it installs no update.");
  uint32_t running = installedBuild();
  // 0 passes every build as newer: with a game installed whose build cannot
  // be read, an old package would be taken for an update.
  if (running == 0 && installed())
    return fail(error, "The installed build cannot be read (" + (root_ / kCurrent).string() + " or " +
                           (root_ / kBuildFile).string() +
                           "), so this package cannot be checked against going back to an older build. "
                           "Nothing was changed; reinstall the game to repair it.");
  UpdateExpectation expectation;
  expectation.runningBuild = running;
  // An unreadable claim becomes 0. The claim and the file size are passed to the verifier as what
  // it should find, and the verifier judges them.
  expectation.announcedBuild = claimedBuild(package).value_or(0);
  expectation.announcedSize = package.size();
  UpdateVerdict verdict = UpdateVerifier(*key_, expectation).verifyBytes(package);
  if (!verdict.accepted) return fail(error, verdict.message);
  // Offset and size come from the verdict, so only the part the verifier accepted is unpacked.
  std::string_view payload =
      std::string_view(package).substr(static_cast<size_t>(verdict.payloadOffset), static_cast<size_t>(verdict.payloadSize));

  std::error_code ec;
  fs::create_directories(root_ / kVersions, ec);
  if (ec) return fail(error, "cannot make " + (root_ / kVersions).string() + ": " + ec.message());
  // Clears leftovers first, including an older staging folder of the same name and stray link work
  // names.
  tidy();

  progress.update(10, "Unpacking");
  std::string build = std::to_string(verdict.build);
  // Staging lives inside versions, next to its final place, so the later rename is a single step;
  // its kWorkPrefix name lets the next tidy remove it if this run is killed.
  WorkFolder staging(root_ / kVersions / (std::string(kWorkPrefix) + build));
  fs::remove_all(staging.path(), ec);
  // create_directory returns false when the path already exists, so after the remove_all above a
  // false result means the clearing failed.
  if (!fs::create_directory(staging.path(), ec) || ec)
    return fail(error, "cannot make " + staging.path().string() + ": " + ec.message());
  // Sets mode 0755 whatever the umask; the outcome is not checked, and ec is reused by the next
  // steps.
  fs::permissions(staging.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec, ec);
  PayloadFolder folder(staging.path());
  std::string reason;
  // The reader's share, from 0 to 1, is mapped onto 10 to 80 percent.
  if (!readPayload(payload, folder, &reason, {},
                   [&](double share) { progress.update(10 + static_cast<int>(share * 70), "Unpacking"); }))
    return fail(error, "the package cannot be unpacked: " + reason);
  // symlink_status also catches links with these names. A build file named current would get a
  // root link that replaces the switch link.
  for (const char* name : kReserved) {
    if (fs::exists(fs::symlink_status(staging.path() / name, ec)))
      return fail(error, std::string("the package holds the installer's own name ") + name);
  }
  for (fs::directory_iterator it(staging.path(), ec), end; !ec && it != end; it.increment(ec)) {
    // A top-level name with this prefix would get a root link that the next tidy deletes as a
    // leftover.
    if (it->path().filename().string().starts_with(kWorkPrefix))
      return fail(error, "the package holds the installer's own name " + it->path().filename().string());
  }
  for (const char* name : kRequired) {
    // Must be regular files themselves: on symlink_status, is_regular_file is false for a link.
    if (!fs::is_regular_file(fs::symlink_status(staging.path() / name, ec)))
      return fail(error, std::string("the package lacks ") + name);
  }

  progress.update(80, "Asking the game to close");
  // The hook comes from the staged package, so the new build's code decides before anything
  // installed changes; the library stays loaded until install returns.
  Hook hook(staging.path() / kHook);
  if (!hook.usable(error)) return false;
  bool previously = installed();
  if (hook.installInit(previously, root_.string()) != kSetupContinue)
    return fail(error, "the installation was cancelled: the game is still running");

  progress.update(90, "Switching to build " + build);
  fs::path destination = root_ / kVersions / build;
  if (fs::exists(fs::symlink_status(destination, ec))) {
    // A complete build left by a run stopped before its switch; never the
    // current one, which is older than the package.
    fs::remove_all(destination, ec);
    if (ec) return fail(error, "cannot replace " + destination.string() + ": " + ec.message());
  }
  // Up to here, current still names the old build. If placeLink then fails, the new folder stays
  // in versions and the next tidy deletes it as not current.
  fs::rename(staging.path(), destination, ec);
  if (ec) return fail(error, "cannot place " + destination.string() + ": " + ec.message());
  staging.keep();
  if (!placeLink(root_ / kCurrent, fs::path(kVersions) / build))
    return fail(error, "cannot switch " + (root_ / kCurrent).string());
  // This second tidy links the new build's names from the root and deletes the old build and the
  // build file.
  tidy();
  hook.installExit(root_.string());
  progress.update(100, "Installed build " + build);
  return true;
}

bool Installation::remove(Progress& progress, std::string* error) {
  if (!installed()) return fail(error, "Saltrun is not installed in " + root_.string());
  progress.update(0, "Asking the game to close");
  fs::path hookFile = root_ / kHook;
  // root_/kHook is the root's link through current or, in a package-manager root, the file itself.
  Hook hook(hookFile);
  if (!hook.usable(error)) return false;
  if (hook.uninstallInit(root_.string()) != kSetupContinue)
    return fail(error, "the removal was cancelled: the game is still running");
  progress.update(50, "Removing");
  // The entry points first, so a removal stopped halfway leaves no command
  // that leads into half a build.
  std::error_code ec;
  for (const char* name : {"runner", "saltrun"}) fs::remove(root_ / name, ec);
  // remove_all sets ec afresh, so only its own failure is reported; uninstallExit is called only
  // after everything is gone.
  fs::remove_all(root_, ec);
  if (ec) return fail(error, "cannot remove " + root_.string() + ": " + ec.message());
  hook.uninstallExit();
  progress.update(100, "Removed");
  return true;
}
