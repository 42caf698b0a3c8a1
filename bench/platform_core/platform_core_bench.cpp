// Costs that the game pays often: a lock taken by every shared object, a
// wake-up between threads (sound workers), saving the options record after
// every spin, and reading the registry file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/backend.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/registry_text.h"
#include "platform/unicode.h"
#include "tests/support/TemporaryHome.h"

namespace {

using namespace plat;

void useRealBackend() { selectBackend(Backend::Real); }

void BM_MutexUncontended(benchmark::State& state) {
  useRealBackend();
  HANDLE mutex = createMutex(false);
  for (auto _ : state) {
    // Taken and released on the same thread with no other waiter, so only the uncontended path is
    // timed.
    waitForSingleObject(mutex, INFINITE);
    releaseMutex(mutex);
  }
  closeHandle(mutex);
}
BENCHMARK(BM_MutexUncontended);

void BM_CriticalSection(benchmark::State& state) {
  CriticalSection section;
  for (auto _ : state) {
    section.enter();
    section.leave();
  }
}
BENCHMARK(BM_CriticalSection);

// One round trip: this thread signals, the partner answers.
void BM_EventPingPong(benchmark::State& state) {
  useRealBackend();
  HANDLE ping = createEvent(false, false);
  HANDLE pong = createEvent(false, false);
  HANDLE stop = createEvent(true, false);
  // The partner answers each ping with a pong until the wait returns anything other than index 1
  // of both, such as stop being set.
  HANDLE partner = createThread([&] {
    HANDLE both[2] = {stop, ping};
    while (waitForMultipleObjects(2, both, false, INFINITE) == WAIT_OBJECT_0 + 1) setEvent(pong);
    return 0u;
  });
  for (auto _ : state) {
    setEvent(ping);
    waitForSingleObject(pong, INFINITE);
  }
  // Setting stop ends the partner's loop, and the thread is waited on before any handle is closed.
  setEvent(stop);
  waitForSingleObject(partner, INFINITE);
  for (HANDLE handle : {ping, pong, stop, partner}) closeHandle(handle);
}
// Real time is reported because the timing thread spends the round trip blocked, which CPU time
// would not count.
BENCHMARK(BM_EventPingPong)->UseRealTime();

// The statistics are saved after every spin: one synced, atomic file write.
void BM_RegistrySaveOptions(benchmark::State& state) {
  useRealBackend();
  saltrun_testing::TemporaryHome home;
  HKEY key = nullptr;
  regCreateKey(HKEY_LOCAL_MACHINE, "Software\\Velmo\\Saltrun", &key);
  std::vector<BYTE> options(2916, 0x5A);
  for (auto _ : state) {
    // Changing the first byte each iteration means consecutive saves never carry identical data;
    // being a BYTE, it wraps after 256.
    options[0]++;
    regSetBinary(key, "Options", options.data(), static_cast<DWORD>(options.size()));
  }
  regCloseKey(key);
}
// Real time is reported because the synced write waits on the file system, not the CPU.
BENCHMARK(BM_RegistrySaveOptions)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RegistryParse(benchmark::State& state) {
  detail::RegistryStore store;
  detail::addRegistryKey(store, "HKEY_LOCAL_MACHINE\\Software\\Velmo\\Saltrun\\TM");
  // The store is indexed by lower-case key paths and value names, while each record keeps its
  // original spelling. The middle field follows Win32's REG_BINARY (3) and REG_SZ (1).
  auto& game = store["hkey_local_machine\\software\\velmo\\saltrun"];
  game.values["options"] = {"Options", 3, std::vector<BYTE>(2916, 0x11)};
  game.values["update"] = {"Update", 3, std::vector<BYTE>(272, 0x22)};
  auto& tm = store["hkey_local_machine\\software\\velmo\\saltrun\\tm"];
  for (const char* name : {"DNS", "IP", "DefaultDNS", "DefaultIP", "BrowseURL", "Port"})
    tm.values[detail::foldCase(name)] = {name, 1, plat::utf8ToUtf16Bytes("game.example.net")};
  // Formatted once outside the loop, so only parsing is timed, and bytes per second counts this
  // text's size.
  std::string text = detail::formatRegistry(store);
  for (auto _ : state) {
    std::string why;
    benchmark::DoNotOptimize(detail::parseRegistry(text, &why));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RegistryParse);

}  // namespace
