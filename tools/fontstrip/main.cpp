// saltrun-fontstrip: paints the bitmap font strips of the skin from TrueType
// faces, as a definitions file names them, and lists them as skin manifest
// entries.
//
//   saltrun-fontstrip --definitions <file> --output-dir <dir>
//                     [--manifest <file>] [--font <Name>]... [--verbose]
//                     [--preview <file.png>]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/fontstrip/FontDefinition.h"
#include "tools/fontstrip/StripRenderer.h"

namespace {

// Returns exit code 2 for argument errors, apart from 1 for reading, parsing, rendering and
// writing failures.
int usage() {
  std::fprintf(stderr,
               "usage: saltrun-fontstrip --definitions <file> --output-dir <dir> [--manifest <file>]\n"
               "                         [--font <Name>]... [--verbose] [--preview <file.png>]\n"
               "Writes <dir>/<Name>.png for every font of the definitions file (or only those named)\n"
               "and, with --manifest, the skin manifest entries of all of them. --preview stacks the\n"
               "strips three times enlarged over a backdrop, the key shown as the backdrop, for review.\n");
  return 2;
}

// One entry per font in definitions order, written whatever --font selected. The name serves as
// both the entry name and the PNG stem, the two zeros are written literally, and the key is
// written as eight hex digits.
std::string manifestText(const std::vector<fontstrip::FontDefinition>& fonts) {
  std::ostringstream text;
  text << "# Bitmap font strips, painted by saltrun-fontstrip from assets/fonts/fonts.txt.\n"
       << "# Pictures are relative to the build's assets/fonts folder.\n"
       << "version 7\n";
  for (const fontstrip::FontDefinition& font : fonts) {
    char key[16];
    std::snprintf(key, sizeof key, "0x%08X", font.colorKey);
    text << "entry " << font.name << ' ' << font.name << ".png 0 0 " << key << '\n';
  }
  return text.str();
}

// The strips stacked, three times enlarged, the key replaced by a checked
// backdrop so soft edges and marker pixels can be judged.
fontstrip::StripImage previewOf(const std::vector<std::pair<fontstrip::FontDefinition, fontstrip::StripImage>>& strips) {
  // A 100 × 20 strip gives a sheet 100·3 + 12 = 312 wide and 20·3 + 6 + 6 = 72 high; the sheet
  // starts as grey 40 in every channel.
  constexpr int kScale = 3;
  constexpr int kGap = 6;
  fontstrip::StripImage sheet;
  for (const auto& [font, strip] : strips) {
    sheet.width = std::max(sheet.width, strip.width * kScale + 2 * kGap);
    sheet.height += strip.height * kScale + kGap;
  }
  sheet.height += kGap;
  sheet.rgb.assign(size_t(sheet.width) * size_t(sheet.height) * 3, 40);
  int top = kGap;
  for (const auto& [font, strip] : strips) {
    // Pixels match the key exactly because render wrote pictureColour of the same COLORREF.
    const fontstrip::Rgb key = fontstrip::pictureColour(font.colorKey);
    for (int y = 0; y < strip.height * kScale; ++y) {
      for (int x = 0; x < strip.width * kScale; ++x) {
        // Nearest-neighbour enlargement: each strip pixel covers a 3 × 3 block.
        const uint8_t* source = strip.rgb.data() + (size_t(y / kScale) * size_t(strip.width) + size_t(x / kScale)) * 3;
        uint8_t* target = sheet.rgb.data() + (size_t(top + y) * size_t(sheet.width) + size_t(kGap + x)) * 3;
        if (source[0] == key.red && source[1] == key.green && source[2] == key.blue) {
          // Checks of six preview pixels, two strip pixels wide, mark where the key was.
          const bool light = ((x / 6) + (y / 6)) % 2 == 0;
          target[0] = light ? 70 : 58;
          target[1] = light ? 78 : 64;
          target[2] = light ? 110 : 92;
        } else {
          std::memcpy(target, source, 3);
        }
      }
    }
    top += strip.height * kScale + kGap;
  }
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  std::string definitionsPath;
  std::string outputDirectory;
  std::string manifestPath;
  std::string previewPath;
  std::set<std::string> selected;
  bool verbose = false;
  // Any unknown flag, or a value flag that comes last without its value, stops the run with usage.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Consumes the following argument as the value and moves i past it.
    auto value = [&](std::string* target) {
      if (i + 1 >= argc) return false;
      *target = argv[++i];
      return true;
    };
    std::string font;
    if (argument == "--definitions" && value(&definitionsPath)) continue;
    if (argument == "--output-dir" && value(&outputDirectory)) continue;
    if (argument == "--manifest" && value(&manifestPath)) continue;
    if (argument == "--preview" && value(&previewPath)) continue;
    if (argument == "--font" && value(&font)) {
      selected.insert(font);
      continue;
    }
    if (argument == "--verbose") {
      verbose = true;
      continue;
    }
    return usage();
  }
  if (definitionsPath.empty() || outputDirectory.empty()) return usage();

  // Read in binary so line endings reach the parser unchanged.
  std::ifstream input(definitionsPath, std::ios::binary);
  if (!input) {
    std::fprintf(stderr, "saltrun-fontstrip: cannot read %s\n", definitionsPath.c_str());
    return 1;
  }
  std::ostringstream contents;
  contents << input.rdbuf();
  std::vector<fontstrip::FontDefinition> fonts;
  std::string error;
  if (!fontstrip::parseDefinitions(contents.str(), definitionsPath, &fonts, &error)) {
    std::fprintf(stderr, "saltrun-fontstrip: %s\n", error.c_str());
    return 1;
  }
  // Every --font name must exist in the definitions; this is checked before anything is written.
  for (const std::string& name : selected) {
    bool known = false;
    for (const auto& font : fonts) known = known || font.name == name;
    if (!known) {
      std::fprintf(stderr, "saltrun-fontstrip: no font named %s\n", name.c_str());
      return 1;
    }
  }

  std::error_code directoryError;
  // Errors are collected and not checked here; an unusable directory shows up as a writePng
  // failure.
  std::filesystem::create_directories(outputDirectory, directoryError);
  fontstrip::StripRenderer renderer;
  std::vector<std::pair<fontstrip::FontDefinition, fontstrip::StripImage>> rendered;
  // The first failing font ends the run; PNGs written for earlier fonts stay on disk.
  for (const fontstrip::FontDefinition& font : fonts) {
    if (!selected.empty() && !selected.count(font.name)) continue;
    fontstrip::StripImage image;
    if (!renderer.render(font, &image, &error)) {
      std::fprintf(stderr, "saltrun-fontstrip: %s: %s\n", font.name.c_str(), error.c_str());
      return 1;
    }
    const std::string path = outputDirectory + "/" + font.name + ".png";
    if (!fontstrip::writePng(path, image, &error)) {
      std::fprintf(stderr, "saltrun-fontstrip: %s\n", error.c_str());
      return 1;
    }
    if (verbose) {
      std::printf("%-32s %4d x %-3d %2d px  %zu glyphs\n", font.name.c_str(), image.width, image.height,
                  image.pixelSize, image.glyphWidths.size());
    }
    // Strips are kept only when a preview is wanted, and are moved in to avoid copying their
    // pixels.
    if (!previewPath.empty()) rendered.emplace_back(font, std::move(image));
  }
  if (!previewPath.empty() && !fontstrip::writePng(previewPath, previewOf(rendered), &error)) {
    std::fprintf(stderr, "saltrun-fontstrip: %s\n", error.c_str());
    return 1;
  }
  // The manifest is written only after every selected strip succeeded, and it still lists every
  // font.
  if (!manifestPath.empty()) {
    std::ofstream manifest(manifestPath, std::ios::binary | std::ios::trunc);
    manifest << manifestText(fonts);
    // flush returns the stream, whose state also reflects a file that could not be opened.
    if (!manifest.flush()) {
      std::fprintf(stderr, "saltrun-fontstrip: cannot write %s\n", manifestPath.c_str());
      return 1;
    }
  }
  return 0;
}
