// saltrun-helpdoc <input.xml> <output.xml>: writes the UTF-8 input as
// UTF-16 little-endian with a leading byte-order mark, the form of the help
// document resource. Malformed UTF-8 is refused, so a bad edit fails the build.
#include <cstdint>
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: saltrun-helpdoc <input.xml> <output.xml>\n");
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  if (!input) {
    std::fprintf(stderr, "saltrun-helpdoc: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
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
