// A second process for the platform core tests. Commands:
//   hold-mutex <name>   open the named mutex, print "exists" or "new", hold it
//                       until standard input closes
//   own-mutex <name>    open the named mutex and take it, print "owned", keep
//                       it until standard input closes
//   real-clock          check timed waits and sleeps on the real backend's
//                       steady clock; print "ok" or what went wrong
//   real-memory         check that the real backend reports the system's
//                       memory status even after a test set one; print "ok"
//                       or what went wrong
//   registry-save-loop <bytes>
//                       set HKLM\Software\Velmo\Saltrun "Options" to <bytes>
//                       bytes all equal to the round number, again and again;
//                       print "saving" after the first save
//   registry-write <prefix> <count>
//                       set HKCU\Test "<prefix><i>" to i for i below count
//   registry-disk-full  in a SALTRUN_HOME on a small disk of its own: save,
//                       fill the disk, save three times, free it, save again;
//                       print each step's result
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/memory.h"
#include "platform/registry.h"
#include "platform/registry_text.h"
#include "platform/files.h"

#include <vector>

namespace {

void waitForEndOfInput() {
  char buffer[64];
  while (::read(0, buffer, sizeof buffer) > 0) {
  }
}

void say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The DWORD `name` of HKCU\Test as the settings file on disk holds it.
long onDisk(const std::string& name) {
  std::string why;
  auto store = plat::detail::parseRegistry(fileText(plat::registryFilePath()), &why);
  if (!store) return -2;
  auto key = store->find("hkey_current_user\\test");
  if (key == store->end()) return -1;
  auto value = key->second.values.find(name);
  if (value == key->second.values.end() || value->second.data.size() != 4) return -1;
  return value->second.data[0];
}

int diskFull() {
  HKEY key = nullptr;
  if (plat::regCreateKey(HKEY_CURRENT_USER, "Test", &key) != ERROR_SUCCESS) return 3;
  BYTE one[4] = {1, 0, 0, 0};
  std::printf("first save: %ld\n", static_cast<long>(plat::regSetValue(key, "a", REG_DWORD, one, 4)));
  // Fill what is left of the disk.
  std::string filler = plat::configDirectory() + "/filler";
  {
    std::ofstream out(filler, std::ios::binary);
    std::string block(4096, 'x');
    for (int i = 0; i < 4096 && out; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  std::printf("on a full disk:");
  for (BYTE value = 2; value <= 4; ++value) {
    BYTE bytes[4] = {value, 0, 0, 0};
    std::printf(" %ld", static_cast<long>(plat::regSetValue(key, "b", REG_DWORD, bytes, 4)));
  }
  std::printf("\n");
  if (onDisk("a") == 1 && onDisk("b") == -1) std::printf("old file intact\n");
  std::fflush(stdout);
  ::unlink(filler.c_str());
  BYTE three[4] = {3, 0, 0, 0};
  std::printf("with room again: %ld\n", static_cast<long>(plat::regSetValue(key, "c", REG_DWORD, three, 4)));
  // The change that could not be saved went out with the next save.
  if (onDisk("a") == 1 && onDisk("b") == 4 && onDisk("c") == 3) std::printf("all saved\n");
  plat::regCloseKey(key);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: platform_core_helper <command> <arguments>\n");
    return 2;
  }
  std::string command = argv[1];
  if ((command == "hold-mutex" || command == "own-mutex") && argc >= 3) {
    bool exists = false;
    HANDLE mutex = plat::createMutex(false, argv[2], &exists);
    if (!mutex) return 3;
    if (command == "own-mutex") {
      if (plat::waitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 4;
      say("owned");
    } else {
      say(exists ? "exists" : "new");
    }
    waitForEndOfInput();
    if (command == "own-mutex") plat::releaseMutex(mutex);
    plat::closeHandle(mutex);
    return 0;
  }
  if (command == "real-clock") {
    if (!plat::selectBackend(plat::Backend::Real)) return 3;
    HANDLE event = plat::createEvent(false, false);
    uint64_t start = plat::nowMs();
    DWORD result = plat::waitForSingleObject(event, 30);
    uint64_t waited = plat::nowMs() - start;
    if (result != WAIT_TIMEOUT || waited < 30) {
      std::printf("timed wait gave %u after %llu ms\n", result, static_cast<unsigned long long>(waited));
      return 1;
    }
    start = plat::nowMs();
    plat::sleep(20);
    waited = plat::nowMs() - start;
    if (waited < 20) {
      std::printf("sleep(20) returned after %llu ms\n", static_cast<unsigned long long>(waited));
      return 1;
    }
    HANDLE setter = plat::createThread([event] {
      plat::sleep(10);
      plat::setEvent(event);
      return 0u;
    });
    result = plat::waitForSingleObject(event, 60000);
    if (result != WAIT_OBJECT_0) {
      std::printf("signalled wait gave %u\n", result);
      return 1;
    }
    plat::waitForSingleObject(setter, INFINITE);
    say("ok");
    return 0;
  }
  if (command == "real-memory") {
    if (!plat::selectBackend(plat::Backend::Real)) return 3;
    plat::MemoryStatus scripted{99, 1u << 20, 1u << 10, 0, 0, 1u << 20, 1u << 10};
    plat::setMemoryStatus(scripted);
    plat::MemoryStatus status = plat::memoryStatus();
    if (status.totalPhysical == scripted.totalPhysical || status.totalPhysical == 0) {
      std::printf("memory status gave %u bytes in all\n", status.totalPhysical);
      return 1;
    }
    say("ok");
    return 0;
  }
  if (command == "registry-save-loop" && argc >= 3) {
    HKEY key = nullptr;
    if (plat::regCreateKey(HKEY_LOCAL_MACHINE, "Software\\Velmo\\Saltrun", &key) != ERROR_SUCCESS) return 3;
    std::vector<BYTE> bytes(std::stoul(argv[2]));
    // Bounded, so that a test that dies early leaves no endless child.
    for (int round = 1; round < 200000; ++round) {
      std::fill(bytes.begin(), bytes.end(), static_cast<BYTE>(round));
      if (!plat::regSetBinary(key, "Options", bytes.data(), static_cast<DWORD>(bytes.size()))) return 4;
      if (round == 1) say("saving");
    }
    return 0;
  }
  if (command == "registry-write" && argc >= 4) {
    HKEY key = nullptr;
    if (plat::regCreateKey(HKEY_CURRENT_USER, "Test", &key) != ERROR_SUCCESS) return 3;
    int count = std::stoi(argv[3]);
    for (int i = 0; i < count; ++i)
      if (!plat::regSetDword(key, std::string(argv[2]) + std::to_string(i), static_cast<DWORD>(i))) return 4;
    plat::regCloseKey(key);
    return 0;
  }
  if (command == "registry-disk-full") return diskFull();
  std::fprintf(stderr, "platform_core_helper: unknown command %s\n", command.c_str());
  return 2;
}
