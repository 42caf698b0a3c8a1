// saltrun-helpdoc <input.xml> <output.xml> [NAME=TEXT | NAME:size=FILE]...:
// writes the UTF-8 input as UTF-16 little-endian with a leading byte-order
// mark, the form of the help document resource. Each @NAME@ of the input
// becomes TEXT, or the size of FILE in kilobytes as "about N KB", so the
// document states what the build made. Malformed UTF-8 or a placeholder left
// without a value is refused, so a bad edit fails the build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool decode(const std::string& in, std::u32string& out) {
  for (size_t i = 0; i < in.size();) {
    const auto lead = static_cast<uint8_t>(in[i]);
    size_t extra = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + extra >= in.size() && extra > 0) {
      return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(in[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    out.push_back(code);
    i += extra + 1;
  }
  return true;
}

void put(std::string& bytes, uint16_t unit) {
  bytes.push_back(static_cast<char>(unit & 0xFF));
  bytes.push_back(static_cast<char>(unit >> 8));
}

// Replaces every @NAME@ by its value; false, naming it, for a placeholder
// no argument gives.
bool substitute(std::string& text, int count, char** definitions) {
  for (int k = 0; k < count; ++k) {
    std::string definition = definitions[k];
    const size_t equals = definition.find('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr, "saltrun-helpdoc: %s is not NAME=TEXT or NAME:size=FILE\n", definitions[k]);
      return false;
    }
    std::string name = definition.substr(0, equals);
    std::string value = definition.substr(equals + 1);
    const std::string sizeSuffix = ":size";
    if (name.size() > sizeSuffix.size() && name.ends_with(sizeSuffix)) {
      name.resize(name.size() - sizeSuffix.size());
      std::error_code error;
      const auto bytes = std::filesystem::file_size(value, error);
      if (error) {
        std::fprintf(stderr, "saltrun-helpdoc: cannot measure %s\n", value.c_str());
        return false;
      }
      value = "about " + std::to_string((bytes + 1023) / 1024) + " KB";
    }
    const std::string placeholder = "@" + name + "@";
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  const size_t open = text.find('@');
  const size_t close = open == std::string::npos ? open : text.find('@', open + 1);
  if (close != std::string::npos && close - open > 1 &&
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", open + 1) == close) {
    std::fprintf(stderr, "saltrun-helpdoc: no value for %s\n", text.substr(open, close - open + 1).c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: saltrun-helpdoc <input.xml> <output.xml> [NAME=TEXT | NAME:size=FILE]...\n");
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  if (!input) {
    std::fprintf(stderr, "saltrun-helpdoc: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  if (!substitute(text, argc - 3, argv + 3)) {
    return 1;
  }
  std::u32string codes;
  if (!decode(text, codes)) {
    std::fprintf(stderr, "saltrun-helpdoc: %s is not UTF-8\n", argv[1]);
    return 1;
  }
  std::string bytes;
  put(bytes, 0xFEFF);
  for (char32_t code : codes) {
    if (code >= 0x10000) {
      code -= 0x10000;
      put(bytes, static_cast<uint16_t>(0xD800 + (code >> 10)));
      put(bytes, static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      put(bytes, static_cast<uint16_t>(code));
    }
  }
  std::ofstream output(argv[2], std::ios::binary);
  output.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!output) {
    std::fprintf(stderr, "saltrun-helpdoc: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
