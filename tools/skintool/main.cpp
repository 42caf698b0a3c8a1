// saltrun-skintool: builds a skin container from a manifest and its pictures.
//
//   saltrun-skintool --manifest <file> --pictures <dir> --output <file> [--depfile <file>]
//
// The output is replaced atomically, so a failed run never leaves a partial
// container behind. The depfile lists the manifest and every picture read,
// for the build's dependency scanning.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "tools/skintool/SkinContainerWriter.h"
#include "tools/skintool/SkinManifest.h"

namespace fs = std::filesystem;

namespace {

// Exit code 2 marks a bad command line. main returns it for an unknown option, a missing value or
// a missing required path, while --help prints the same text and exits 0.
int usage() {
  std::fprintf(stderr,
               "usage: saltrun-skintool --manifest <file> --pictures <dir> --output <file> [--depfile <file>]\n");
  return 2;
}

// Reads the whole file as bytes. Only bad() counts as a read failure, because reaching the end
// sets eof and fail as a matter of course.
bool readText(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Uses libpng's simplified API in two steps: the header read gives the size, which is checked
// before any pixel memory is allocated, and the finish step then decodes into the buffer. On
// failure `error` gets libpng's message or the size text.
bool readPng(const fs::path& path, skintool::RgbaPicture& picture, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = image.message;
    return false;
  }
  if (image.width == 0 || image.height == 0 || image.width > skintool::kMaxPictureSide ||
      image.height > skintool::kMaxPictureSide) {
    png_image_free(&image);
    error = "size " + std::to_string(image.width) + " x " + std::to_string(image.height) + " is out of range";
    return false;
  }
  // The format has to be set after the header read and before PNG_IMAGE_SIZE, so the buffer holds
  // four bytes per pixel: a 10 x 3 picture takes 120 bytes. A row stride of 0 asks for rows packed
  // back to back.
  image.format = PNG_FORMAT_RGBA;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

// Writes to the same path with ".tmp" appended, e.g. out.skin.tmp, and renames that over the
// target only after close succeeded, so a failed flush is caught and the target keeps its old
// contents.
bool writeFileAtomically(const fs::path& path, const void* data, size_t size) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code code;
  fs::rename(temporary, path, code);
  return !code;
}

std::string escapeForDepfile(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string manifestPath, picturesDirectory, outputPath, depfilePath;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      usage();
      return 0;
    }
    // An option in last place has no value to take, so it is rejected even when it is a known one.
    if (i + 1 >= argc) return usage();
    std::string value = argv[++i];
    if (option == "--manifest") manifestPath = value;
    else if (option == "--pictures") picturesDirectory = value;
    else if (option == "--output") outputPath = value;
    else if (option == "--depfile") depfilePath = value;
    else return usage();
  }
  if (manifestPath.empty() || picturesDirectory.empty() || outputPath.empty()) return usage();

  std::string text, error;
  if (!readText(manifestPath, text)) {
    std::fprintf(stderr, "saltrun-skintool: cannot read manifest %s\n", manifestPath.c_str());
    return 1;
  }
  auto manifest = skintool::parseManifest(text, manifestPath, error);
  if (!manifest) {
    std::fprintf(stderr, "saltrun-skintool: %s\n", error.c_str());
    return 1;
  }

  // Each distinct picture string is read only once. pictureIndex maps it to its slot in pictures,
  // entries refer to pictures by that slot, and picturePaths keeps the same order for the depfile.
  // Two entries that name the same string share one read.
  std::vector<skintool::RgbaPicture> pictures;
  std::vector<fs::path> picturePaths;
  std::map<std::string, size_t> pictureIndex;
  std::vector<skintool::ContainerEntry> entries;
  for (const auto& item : manifest->entries) {
    auto found = pictureIndex.find(item.picture);
    if (found == pictureIndex.end()) {
      fs::path path = fs::path(picturesDirectory) / item.picture;
      skintool::RgbaPicture picture;
      if (!readPng(path, picture, error)) {
        std::fprintf(stderr, "saltrun-skintool: %s:%d: picture %s: %s\n", manifestPath.c_str(), item.line,
                     path.c_str(), error.c_str());
        return 1;
      }
      found = pictureIndex.emplace(item.picture, pictures.size()).first;
      pictures.push_back(std::move(picture));
      picturePaths.push_back(path);
    }
    entries.push_back({item.name, found->second, item.x, item.y, item.colorKey});
  }

  auto container = skintool::buildContainer(entries, pictures, error);
  if (!container) {
    std::fprintf(stderr, "saltrun-skintool: %s: %s\n", manifestPath.c_str(), error.c_str());
    return 1;
  }
  if (!writeFileAtomically(outputPath, container->data(), container->size())) {
    std::fprintf(stderr, "saltrun-skintool: cannot write %s\n", outputPath.c_str());
    return 1;
  }
  // The target and every prerequisite are written as absolute paths, one to a continued line.
  if (!depfilePath.empty()) {
    std::ostringstream depfile;
    depfile << escapeForDepfile(fs::absolute(outputPath).string()) << ":";
    depfile << " \\\n  " << escapeForDepfile(fs::absolute(manifestPath).string());
    for (const auto& path : picturePaths) depfile << " \\\n  " << escapeForDepfile(fs::absolute(path).string());
    depfile << "\n";
    std::string bytes = depfile.str();
    if (!writeFileAtomically(depfilePath, bytes.data(), bytes.size())) {
      std::fprintf(stderr, "saltrun-skintool: cannot write %s\n", depfilePath.c_str());
      return 1;
    }
  }
  return 0;
}
