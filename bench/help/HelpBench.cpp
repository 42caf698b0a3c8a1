/*
 * Builds a help box from the built-in skin container and the help text, then measures two things
 * on it: turning onto the page with the most lines, and one scroll step plus the help screen's
 * repaint on a headless 480 x 640 display. The Help fixture loads the document, walks every page
 * once to find the longest, and steps back to page 0. Each benchmark therefore starts on the first
 * page and navigates from there. main sets the headless backend and the display size before any
 * benchmark runs.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "game/screens/HelpBox.h"
#include "game/screens/ScreenContext.h"
#include "game/screens/WndHelp.h"
#include "graphics/PimFrameBuffer.h"
#include "graphics/PimPainterDisplay.h"
#include "graphics/PimSkinStore.h"
#include "platform/resources.h"

namespace {

struct Help {
  Help() : box(11, 10, 82, 220, 210, 20) {
    store.load(plat::findResource("SKINDAT", 102));
    box.setBackground(&store, "wndHelpBox", 100);
    const std::wstring text = WndHelp::loadDocumentText(ScreenContext::widen(plat::loadString(3)));
    box.loadDocument(text.data(), text.size());
    size_t most = 0;
    // Walks pages 0 to getPageCount() - 1 in order, counting the header and body lines of the
    // current page. The strict > keeps the first page when two pages tie.
    for (int32_t page = 0; page < box.getPageCount(); ++page) {
      if (box.bodyLines().size() + box.headerLines().size() > most) {
        most = box.bodyLines().size() + box.headerLines().size();
        longest = page;
      }
      box.nextPage(nullptr, false);
    }
    // Steps back until the box is on page 0 when construction ends.
    while (box.getCurrentPage() > 0) {
      box.previousPage(nullptr, false);
    }
  }
  // Declared before box, so the store is built first and destroyed last; box holds a pointer to it
  // from setBackground.
  PimSkinStore store;
  HelpBox box;
  int32_t longest = 0;
};

// One page turn onto the longest page: clear the layout, create the fonts of
// its text items and lay out every paragraph.
void BM_Help_PageTurn_LongestPage(benchmark::State& state) {
  Help help;
  if (help.box.getPageCount() < 2) {
    state.SkipWithError("help document not built in");
    return;
  }
  // Turning from the neighbour page onto the longest.
  const bool forward = help.longest > 0;
  // Example: if the longest page is 3, the box walks to page 2 and the turn from 2 to 3 is timed.
  // If the longest is page 0, which has no page before it, the box walks to page 1 and the turn
  // back to 0 is timed.
  while (help.box.getCurrentPage() != help.longest + (forward ? -1 : 1)) {
    help.box.nextPage(nullptr, false);
  }
  for (auto _ : state) {
    if (forward) {
      help.box.nextPage(nullptr, false);
    } else {
      help.box.previousPage(nullptr, false);
    }
    // The return turn is untimed, so each iteration times exactly one turn onto the longest page.
    state.PauseTiming();
    if (forward) {
      help.box.previousPage(nullptr, false);
    } else {
      help.box.nextPage(nullptr, false);
    }
    state.ResumeTiming();
  }
  state.counters["page"] = static_cast<double>(help.longest);
}
BENCHMARK(BM_Help_PageTurn_LongestPage)->Unit(benchmark::kMicrosecond);

// One scroll step and the repaint the help screen makes: the screen's
// background, the help box and its lines, presented on a 480 x 640 display.
void BM_Help_ScrollRepaint_480x640(benchmark::State& state) {
  PimDisplayProperties display{};
  if (pimOpenDisplay(nullptr, &display) != 0 || display.width != 480 || display.height != 640) {
    state.SkipWithError("headless 480x640 display not available");
    return;
  }
  PimPainterDisplay painter(display, 240, 320, 0);
  Help help;
  while (help.box.getCurrentPage() != help.longest) {
    help.box.nextPage(nullptr, false);
  }
  PimBitmap* background = help.store.getImage("GameBackground");
  bool down = true;
  for (auto _ : state) {
    // When a scroll reports no movement, the direction flips and the scroll is retried the other
    // way, so each iteration still scrolls one step.
    if (!(down ? help.box.scrollDown(nullptr, false) : help.box.scrollUp(nullptr, false))) {
      down = !down;
      (down ? help.box.scrollDown(nullptr, false) : help.box.scrollUp(nullptr, false));
    }
    painter.beginUpdate(nullptr, nullptr);
    if (background) {
      painter.drawImage(0, 0, background->width(), background->height(), background, 0, 0, 0xFFFFFFFF, 100, 1);
    }
    help.box.paint(&painter);
    painter.endUpdate(nullptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Help_ScrollRepaint_480x640)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SALTRUN_BACKEND", "headless", 1);
  setenv("SALTRUN_DISPLAY", "480x640", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
