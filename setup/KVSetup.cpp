#include "setup/KVSetup.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

namespace fs = std::filesystem;

// The class and title the game registers for its main window; the class also
// names its single-instance mutex.
constexpr const char* kGameClass = "Saltrun Velmo.";
constexpr const char* kGameTitle = "Saltrun";

// How long a game asked to close may take to end. The game finishes a spin
// animation before it reads the request, and saves its settings after.
constexpr auto kCloseWait = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Whether another process still holds the game's single-instance name.
bool gameProcessAlive() {
  bool exists = false;
  HANDLE probe = plat::createMutex(false, kGameClass, &exists);
  if (probe) plat::closeHandle(probe);
  return exists;
}

// Asks a running game to close and waits until its window is gone and its
// process has let go of its single-instance name. A window of another process
// only queues the request, so success of the request alone proves nothing.
bool closeGame(HWND game) {
  if (!plat::destroyWindow(game)) return false;
  auto deadline = std::chrono::steady_clock::now() + kCloseWait;
  for (;;) {
    if (!plat::findWindow(kGameClass, kGameTitle) && !gameProcessAlive()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Passes when the game is not running or could be closed; otherwise tells the
// user and fails, whichever button the user presses.
bool gameIsClosed(HWND parent, const char* text) {
  HWND game = plat::findWindow(kGameClass, kGameTitle);
  if (!game || closeGame(game)) return true;
  plat::messageBox(parent, text, "Warning", MB_OKCANCEL);
  return false;
}

// Files the hook leaves alone: hidden ones (a leading dot) and temporary ones
// (".tmp", and ".new", the name a file takes while it is replaced whole).
bool keptName(const std::string& name) {
  auto endsWith = [&](const char* suffix) {
    std::string tail(suffix);
    return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  return name.empty() || name[0] == '.' || endsWith(".tmp") || endsWith(".new");
}

// Deletes the files of the game's data folder (sub-folders stay, as their
// contents may belong to the user) and then the folder, if that left it empty.
// Links are removed themselves, never followed.
void deleteApplicationData() {
  fs::path folder = plat::dataDirectory();
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::directory_entry& entry = *it;
    if (keptName(entry.path().filename().string())) continue;
    std::error_code statusError;
    fs::file_status status = entry.symlink_status(statusError);
    if (statusError) continue;
    if (fs::is_regular_file(status) || fs::is_symlink(status)) {
      std::error_code ignored;
      fs::remove(entry.path(), ignored);
    }
  }
  std::error_code ignored;
  fs::remove(folder, ignored);  // fails, as it should, unless empty
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int Install_Init(HWND parent, BOOL firstCall, BOOL previouslyInstalled,
                                                        const char* /*installFolder*/) {
  if (firstCall && !previouslyInstalled) return kSetupContinue;
  return gameIsClosed(parent, "The previous version is running. Please close it and try again") ? kSetupContinue
                                                                                                 : kSetupCancel;
}

__attribute__((visibility("default"))) int Install_Exit(HWND, const char*, WORD, WORD, WORD, WORD, WORD) {
  return kSetupContinue;
}

// The data is deleted only once the game is known to be closed: deleting the
// files of a running game would lose what it writes next and leave it
// half-removed when the removal is then cancelled.
__attribute__((visibility("default"))) int Uninstall_Init(HWND parent, const char* /*installFolder*/) {
  if (!gameIsClosed(parent, "Please exit Game and try again")) return kSetupCancel;
  deleteApplicationData();
  return kSetupContinue;
}

__attribute__((visibility("default"))) int Uninstall_Exit(HWND) { return kSetupContinue; }

}
