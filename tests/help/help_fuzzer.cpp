// The help document on arbitrary text: loading, laying out and painting
// every page must not crash, read outside the text or loop forever. The
// input is read as UTF-16 little-endian, as the resource is.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "game/screens/HelpBox.h"
#include "graphics/PimPainter.h"
#include "platform/backend.h"
#include "tests/help/HelpStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    plat::selectBackend(plat::Backend::Headless);
    return true;
  }();
  (void)ready;
  static std::unique_ptr<PimSkinStore> store = helptest::pictureStore();
  static PimPainter painter(240, 320);

  // Exactly the characters of the input: no terminator to lean on.
  auto text = std::make_unique<wchar_t[]>(size / 2 + 1);
  const size_t length = size / 2;
  for (size_t i = 0; i < length; ++i) {
    text[i] = static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }

  HelpBox box(11, 10, 82, 220, 210, 20);
  box.setBackground(store.get(), "Wide", 100);
  box.loadDocument(text.get(), length);
  box.paint(&painter);
  for (int turn = 0; turn < 8 && box.scrollDown(&painter, true); ++turn) {
  }
  while (box.getCurrentPage() + 1 < box.getPageCount()) {
    const int32_t before = box.getCurrentPage();
    box.nextPage(&painter, true);
    if (box.getCurrentPage() != before + 1) __builtin_trap();
    for (int turn = 0; turn < 8 && box.scrollDown(&painter, true); ++turn) {
    }
  }
  return 0;
}
