// saltrun-preview: pictures of the built skin containers for people.
//
//   saltrun-preview --skins <folder with skin101.skd ...> --output <folder> [--scale N]
//
// Writes a contact sheet of every entry of each container (with a numbered
// index, contact-sheets.txt) and a picture of each screen composed from its
// entries at their positions with the game's fonts. Missing names, damaged
// entries and captions that do not fit are listed on stderr.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/preview/PreviewLayout.h"
#include "tools/preview/PreviewRender.h"

namespace fs = std::filesystem;

namespace {

// Exit status 2 marks bad arguments; --help prints the same text but returns 0.
int usage() {
  std::fprintf(stderr, "usage: saltrun-preview --skins <folder> --output <folder> [--scale N]\n");
  return 2;
}

bool loadContainer(PimSkinStore& store, const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return store.load(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  std::string skinsDirectory, outputDirectory;
  int scale = 2;
  // Every option takes the next argument as its value, so an option left last on the line, or an
  // unknown option, ends in usage.
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      usage();
      return 0;
    }
    if (i + 1 >= argc) return usage();
    std::string value = argv[++i];
    if (option == "--skins") skinsDirectory = value;
    else if (option == "--output") outputDirectory = value;
    else if (option == "--scale") scale = std::atoi(value.c_str());
    else return usage();
  }
  // atoi gives 0 for text that is not a number, so a bad --scale fails the 1 to 8 range check
  // here.
  if (skinsDirectory.empty() || outputDirectory.empty() || scale < 1 || scale > 8) return usage();

  preview::SkinSet skins;
  int failures = 0;
  std::vector<std::string> problems;
  // All four containers are tried even after a failure, so each unreadable file is reported before
  // the exit with status 1.
  for (int id : {101, 102, 131, 165}) {
    fs::path path = fs::path(skinsDirectory) / ("skin" + std::to_string(id) + ".skd");
    PimSkinStore& store = *skins.byId(id);
    if (!loadContainer(store, path)) {
      std::fprintf(stderr, "saltrun-preview: cannot load %s\n", path.c_str());
      ++failures;
      continue;
    }
    for (const auto& name : store.damagedNames())
      problems.push_back("container " + std::to_string(id) + ": damaged entry '" + name + "'");
  }
  if (failures) return 1;
  // Names the game needs beyond the screens are checked by position lookup; a miss becomes a
  // problem, not a failure.
  for (const auto& [id, names] : preview::requiredNames()) {
    POINT unused{};
    for (const auto& name : names)
      if (!skins.byId(id)->getPosition(name, unused))
        problems.push_back("container " + std::to_string(id) + ": no entry '" + name + "'");
  }

  std::error_code code;
  // The error_code overload does not throw. If the folder cannot be made, the PNG writes below
  // fail and are counted.
  fs::create_directories(outputDirectory, code);
  auto fonts = preview::buildFonts(skins.main);
  // count is checked first so operator[] never inserts an empty font; without this font the
  // contact sheets get no labels.
  PimFont* labelFont = fonts.count("wndMessageBoxTextFont") ? fonts["wndMessageBoxTextFont"].get() : nullptr;

  std::string index;
  for (int id : {101, 102, 131, 165}) {
    index += "# container " + std::to_string(id) + "\n";
    auto sheet = preview::drawContactSheet(*skins.byId(id), labelFont, index);
    fs::path path = fs::path(outputDirectory) / ("contact-sheet-" + std::to_string(id) + ".png");
    // Contact sheets are always written at scale 1; only the screens use --scale.
    if (!preview::writePng(sheet->canvas(), path.string(), 1)) {
      std::fprintf(stderr, "saltrun-preview: cannot write %s\n", path.c_str());
      ++failures;
    }
  }
  std::ofstream(fs::path(outputDirectory) / "contact-sheets.txt") << index;

  for (const auto& screen : preview::screens()) {
    // Each screen gets a fresh 240 x 320 painter, so nothing carries over from the previous
    // screen.
    PimPainter painter(240, 320);
    preview::drawScreen(skins, fonts, screen, painter, problems);
    fs::path path = fs::path(outputDirectory) / ("screen-" + screen.name + ".png");
    if (!preview::writePng(painter.canvas(), path.string(), scale)) {
      std::fprintf(stderr, "saltrun-preview: cannot write %s\n", path.c_str());
      ++failures;
    }
  }
  // Problems are printed after all output and do not change the exit status; only load and write
  // failures set it to 1.
  for (const auto& problem : problems) std::fprintf(stderr, "saltrun-preview: %s\n", problem.c_str());
  return failures ? 1 : 0;
}
