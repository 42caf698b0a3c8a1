// The device settings the shell reads and writes: the display's rotation,
// the key click, the memory status.
#include "platform/memory.h"
#include "platform/registry.h"
#include "shell/PimApp.h"
#include "shell/PimShellState.h"

namespace {

constexpr DWORD kKeyClickFocused = 7;

DWORD savedKeyClickMode = 0;
bool keyClickModeSaved = false;

}  // namespace

void pim_shell::forgetUserKeyClick() {
  savedKeyClickMode = 0;
  keyClickModeSaved = false;
}

uint32_t pimReadRotationAngle() {
  HKEY key = nullptr;
  if (plat::regOpenKey(HKEY_LOCAL_MACHINE, "\\System\\GDI\\Rotation", &key) != ERROR_SUCCESS) {
    return 0;
  }
  DWORD angle = 0;
  bool found = plat::regGetDword(key, "Angle", &angle);
  plat::regCloseKey(key);
  if (!found) {
    return 0;
  }
  switch (angle) {
    case 90:
    case 180:
    case 270:
      return angle;
    default:
      return 0;
  }
}

uint32_t pimReadRotation() {
  switch (pimReadRotationAngle()) {
    case 90:
      return 1;
    case 270:
      return 2;
    default:
      return 0;
  }
}

void pimSetKeyClick(bool focused) {
  HKEY key = nullptr;
  if (plat::regOpenKey(HKEY_CURRENT_USER, "\\ControlPanel\\Sounds\\Keypress", &key) != ERROR_SUCCESS) {
    return;
  }
  DWORD mode = 0;
  bool found = plat::regGetDword(key, "BeepMode", &mode);
  // The user's own mode is the one read before this process first wrote it,
  // whatever it is (also "off").
  if (!keyClickModeSaved) {
    savedKeyClickMode = found ? mode : 0;
    keyClickModeSaved = true;
  }
  plat::regSetDword(key, "BeepMode", focused ? kKeyClickFocused : savedKeyClickMode);
  plat::regCloseKey(key);
}

void pimQueryMemoryStatus(PimMemoryStatus& status) {
  plat::MemoryStatus system = plat::memoryStatus();
  status.memoryLoad = system.memoryLoad;
  status.totalPhysical = system.totalPhysical;
  status.availablePhysical = system.availablePhysical;
  status.totalPageFile = system.totalPageFile;
  status.availablePageFile = system.availablePageFile;
  status.totalVirtual = system.totalVirtual;
  status.availableVirtual = system.availableVirtual;
}
