// saltrun-embed: turns resource files and the string table into one C++
// source that holds their bytes and registers them as the module's resources.
//
//   saltrun-embed --output <file.cpp> [--strings <table>]
//                 [--resource <TYPE> <id> <file>]... [--inline-limit <bytes>]
//
// Files up to the inline limit (16 KiB unless given) become byte arrays; larger
// ones are pulled in by the assembler (.incbin), which keeps compile time and
// memory low for multi-megabyte skins. The output is rewritten only when its
// text changes; it names each input's size and hash, so a changed input always
// changes the output and the compiler sees it again.
//
// String table: one entry per line, <number> "<text>", UTF-8; '#' starts a
// comment line; escapes \n \r \t \\ \" \xHH (one byte) \uXXXX (a code point).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Resource {
  std::string type;
  int id;
  std::string path;
  std::string bytes;
};

struct Failure {
  std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) fail("cannot read " + path);
  return buffer.str();
}

uint64_t hashOf(const std::string& bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

bool validUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || (length == 2 && lead < 0xC2) || i + length > text.size()) return false;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < minimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::map<unsigned, std::string> parseStringTable(const std::string& path) {
  std::string text = readWhole(path);
  if (!validUtf8(text)) fail(path + ": not UTF-8");
  std::map<unsigned, std::string> table;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    auto where = [&] { return path + ":" + std::to_string(number) + ": "; };
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] == '#') continue;
    size_t digitsEnd = line.find_first_not_of("0123456789", at);
    if (digitsEnd == at) fail(where() + "expected an entry number");
    if (digitsEnd == std::string::npos || digitsEnd - at > 5) fail(where() + "bad entry number");
    unsigned long id = std::stoul(line.substr(at, digitsEnd - at));
    if (id > 65535) fail(where() + "entry number above 65535");
    at = line.find_first_not_of(" \t", digitsEnd);
    if (at == digitsEnd || at == std::string::npos || line[at] != '"') fail(where() + "expected a quoted text");
    std::string value;
    bool closed = false;
    for (++at; at < line.size(); ++at) {
      char c = line[at];
      if (c == '"') {
        closed = true;
        ++at;
        break;
      }
      if (c != '\\') {
        value += c;
        continue;
      }
      if (++at >= line.size()) break;
      switch (line[at]) {
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        case '\\': value += '\\'; break;
        case '"': value += '"'; break;
        case 'x': {
          int high = at + 1 < line.size() ? hexValue(line[at + 1]) : -1;
          int low = at + 2 < line.size() ? hexValue(line[at + 2]) : -1;
          if (high < 0 || low < 0) fail(where() + "\\x needs two hex digits");
          value += static_cast<char>(high * 16 + low);
          at += 2;
          break;
        }
        case 'u': {
          uint32_t code = 0;
          for (int k = 1; k <= 4; ++k) {
            int digit = at + k < line.size() ? hexValue(line[at + k]) : -1;
            if (digit < 0) fail(where() + "\\u needs four hex digits");
            code = code * 16 + static_cast<uint32_t>(digit);
          }
          if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) fail(where() + "\\u names no character");
          appendUtf8(value, code);
          at += 4;
          break;
        }
        default: fail(where() + "unknown escape \\" + std::string(1, line[at]));
      }
    }
    if (!closed) fail(where() + "unterminated text");
    size_t rest = line.find_first_not_of(" \t", at);
    if (rest != std::string::npos && line[rest] != '#') fail(where() + "unexpected text after the closing quote");
    if (!table.emplace(static_cast<unsigned>(id), value).second)
      fail(where() + "entry " + std::to_string(id) + " appears twice");
  }
  return table;
}

// A C++ string literal for arbitrary bytes; octal escapes never swallow the
// characters that follow them.
std::string literal(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

std::string assemblerString(const std::string& path) {
  std::string out = "\\\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out += "\\\\\\";
    out += c;
  }
  return out + "\\\"";
}

std::string generate(const std::vector<Resource>& resources, const std::map<unsigned, std::string>& strings,
                     size_t inlineLimit, const std::string& output) {
  std::ostringstream out;
  out << "// Generated by saltrun-embed; do not edit.\n";
  for (const auto& r : resources) {
    char hash[20];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(hashOf(r.bytes)));
    out << "// " << r.type << " " << r.id << ": " << r.path << ", " << r.bytes.size() << " bytes, hash " << hash
        << "\n";
  }
  out << "#include \"platform/resource_table.h\"\n\n";
  char prefix[40];
  std::snprintf(prefix, sizeof prefix, "saltrun_embedded_%016llx_",
                static_cast<unsigned long long>(hashOf(output)));
  for (size_t i = 0; i < resources.size(); ++i) {
    const auto& r = resources[i];
    std::string name = prefix + std::to_string(i);
    if (r.bytes.size() > inlineLimit) {
      out << "extern \"C\" const unsigned char " << name << "[];\n";
      out << "asm(\".pushsection .rodata." << name << ",\\\"a\\\",@progbits\\n\"\n"
          << "    \".balign 16\\n\"\n"
          << "    \".hidden " << name << "\\n\"\n"
          << "    \".type " << name << ", @object\\n\"\n"
          << "    \"" << name << ":\\n\"\n"
          << "    \".incbin " << assemblerString(r.path) << "\\n\"\n"
          << "    \".byte 0\\n\"\n"
          << "    \".popsection\\n\");\n";
    } else {
      out << "alignas(16) static const unsigned char " << name << "[] = {";
      for (size_t b = 0; b < r.bytes.size(); ++b) {
        if (b % 20 == 0) out << "\n   ";
        out << ' ' << static_cast<unsigned>(static_cast<unsigned char>(r.bytes[b])) << ',';
      }
      out << " 0};\n";
    }
  }
  out << "\nnamespace {\n\n";
  if (!resources.empty()) {
    out << "const plat::detail::ResourceEntry resources[] = {\n";
    for (size_t i = 0; i < resources.size(); ++i)
      out << "    {\"" << resources[i].type << "\", " << resources[i].id << ", " << prefix << i << ", "
          << resources[i].bytes.size() << "u},\n";
    out << "};\n";
  }
  if (!strings.empty()) {
    out << "const plat::detail::StringEntry strings[] = {\n";
    for (const auto& [id, text] : strings)
      out << "    {" << id << "u, " << literal(text) << ", " << text.size() << "u},\n";
    out << "};\n";
  }
  out << "const plat::detail::ResourceTable table{"
      << (resources.empty() ? "nullptr, 0" : "resources, " + std::to_string(resources.size())) << ", "
      << (strings.empty() ? "nullptr, 0" : "strings, " + std::to_string(strings.size())) << "};\n";
  out << "struct Registration {\n  Registration() { plat::detail::registerModuleResources(&table); }\n} "
         "registration;\n\n}  // namespace\n";
  return out.str();
}

void writeIfChanged(const std::string& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::stringstream existing;
      existing << in.rdbuf();
      if (existing.str() == text) return;
    }
  }
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) fail("cannot write " + temporary);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot write " + path);
}

int run(int argc, char** argv) {
  std::string output;
  std::string stringsPath;
  size_t inlineLimit = 16384;
  std::vector<Resource> resources;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    auto needs = [&](int count) {
      if (i + count >= argc) fail(option + " needs " + std::to_string(count) + " argument(s)");
    };
    if (option == "--output") {
      needs(1);
      output = argv[++i];
    } else if (option == "--strings") {
      needs(1);
      stringsPath = argv[++i];
    } else if (option == "--inline-limit") {
      needs(1);
      inlineLimit = std::strtoull(argv[++i], nullptr, 10);
    } else if (option == "--resource") {
      needs(3);
      Resource resource;
      resource.type = argv[i + 1];
      std::string id = argv[i + 2];
      resource.path = argv[i + 3];
      i += 3;
      if (resource.type.empty() ||
          resource.type.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
              std::string::npos)
        fail("resource type \"" + resource.type + "\" must be letters, digits and _");
      std::transform(resource.type.begin(), resource.type.end(), resource.type.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      if (id.empty() || id.size() > 5 || id.find_first_not_of("0123456789") != std::string::npos ||
          std::stoul(id) > 65535)
        fail("resource id \"" + id + "\" must be a number from 0 to 65535");
      resource.id = std::stoi(id);
      if (resource.path.empty() || resource.path[0] != '/') fail("resource file \"" + resource.path + "\" must be an absolute path");
      if (resource.path.find('\n') != std::string::npos) fail("resource file name holds a line break");
      resource.bytes = readWhole(resource.path);
      resources.push_back(std::move(resource));
    } else {
      fail("unknown option " + option);
    }
  }
  if (output.empty()) fail("--output is required");
  std::sort(resources.begin(), resources.end(),
            [](const Resource& a, const Resource& b) { return std::tie(a.type, a.id) < std::tie(b.type, b.id); });
  for (size_t i = 1; i < resources.size(); ++i)
    if (resources[i].type == resources[i - 1].type && resources[i].id == resources[i - 1].id)
      fail("resource " + resources[i].type + " " + std::to_string(resources[i].id) + " is given twice");
  std::map<unsigned, std::string> strings;
  if (!stringsPath.empty()) strings = parseStringTable(stringsPath);
  writeIfChanged(output, generate(resources, strings, inlineLimit, output));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "saltrun-embed: %s\n", failure.message.c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "saltrun-embed: %s\n", error.what());
    return 1;
  }
}
