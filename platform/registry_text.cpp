/*
 * Turns the in-memory registry store into its text form and back. formatRegistry writes a comment,
 * the header, each key with its values, and an end line holding the length and CRC-32 of
 * everything before it. parseRegistry reverses this: it joins backslash-wrapped lines, checks a
 * format-2 file's end line before reading any key, and rebuilds the store through addRegistryKey
 * so that every key's ancestors exist. quote/readQuoted and appendHex/readHexList are matched
 * pairs, so values survive a round trip byte for byte. Parsing stops at the first fault and
 * reports its line.
 */
#include "platform/registry_text.h"
#include "platform/unicode.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace plat::detail {
namespace {

// The parser accepts either header, but only this one makes it demand and check the end line;
// formatRegistry always writes this one.
constexpr std::string_view kHeader = "SALTRUN REGISTRY 2";
constexpr std::string_view kFirstHeader = "SALTRUN REGISTRY 1";  // no end line
constexpr std::string_view kEndWord = "END ";
// appendHex breaks after this many bytes: 25 bytes give one line of 24 and a continued line of 1.
constexpr size_t kBytesPerLine = 24;
// The REG_SZ, REG_BINARY and REG_DWORD codes, which decide how formatValue writes a value and
// which type parseRegistry gives each form.
constexpr DWORD kString = 1;
constexpr DWORD kBinary = 3;
constexpr DWORD kDword = 4;

// Canonical spellings of the two roots; canonicalKeyPath replaces whatever case the file uses with
// one of these.
const char* const kRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

// Table-driven CRC-32 in its usual reflected form, started at all ones and inverted at the end;
// the table is built once, on first use, by a static initialiser.
uint32_t crc32(std::string_view bytes) {
  static const auto table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[i] = c;
    }
    return entries;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The body's byte count in decimal and its CRC as eight lower-case hex digits. parseRegistry
// rebuilds this string from what precedes the last line and compares the two whole, so any byte
// changed above the end line, or in it, fails the load.
std::string endLine(std::string_view body) {
  char line[64];
  std::snprintf(line, sizeof line, "END %zu %08x\n", body.size(), crc32(body));
  return line;
}

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The UTF-8 text of a REG_SZ value that is exactly well-formed UTF-16LE with
// one terminator and no NUL before it; nothing otherwise.
std::optional<std::string> plainString(const std::vector<BYTE>& data) {
  // An empty or odd-length buffer cannot hold terminated UTF-16. Example: "A" is 41 00 00 00, two
  // units, the last being the terminator, which yields "A".
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  size_t units = data.size() / 2;
  auto unit = [&](size_t i) { return static_cast<uint32_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
  // The loop stops before the last unit, so only the terminator may be zero.
  if (unit(units - 1) != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i + 1 < units; ++i) {
    uint32_t u = unit(i);
    // An interior NUL or a lone low surrogate cannot be written as quoted text, so such data is
    // left to the hex form.
    if (u == 0 || isLowSurrogate(u)) return std::nullopt;
    if (isHighSurrogate(u)) {
      // A high surrogate needs a low one before the terminator; i + 2 < units keeps i + 1 short of
      // the terminator. The pair D83D DE00 combines to 0x1F600.
      if (i + 2 >= units || !isLowSurrogate(unit(i + 1))) return std::nullopt;
      u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    }
    appendUtf8(out, u);
  }
  return out;
}

// Writes what readQuoted reads: quote and backslash escaped, newline, return and tab by letter,
// other control bytes and DEL as \xNN, and every other byte, UTF-8 included, as is. Escaping
// newlines keeps each value on one physical line.
std::string quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Backslash, x, two digits and the terminator.
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02X", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// After each comma that precedes bytes 24, 48 and so on comes a backslash, a newline and two
// spaces, which parseRegistry joins back into one logical line. Empty data writes nothing, so the
// line ends at the colon.
void appendHex(std::string& out, const std::vector<BYTE>& data) {
  static const char* digits = "0123456789abcdef";
  for (size_t i = 0; i < data.size(); ++i) {
    if (i > 0) {
      out += ',';
      if (i % kBytesPerLine == 0) out += "\\\n  ";
    }
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
}

// A quoted string is written only when plainString accepts the data, and dword: only for exactly 4
// bytes; anything else is hex, with its type in brackets unless it is REG_BINARY. So a REG_SZ
// without a terminator is written hex(1):, and a 2-byte REG_DWORD hex(4):.
std::string formatValue(const RegistryValue& value) {
  std::string line = value.name.empty() ? "@" : quote(value.name);
  line += '=';
  if (value.type == kString) {
    if (auto text = plainString(value.data)) return line + quote(*text);
  }
  if (value.type == kDword && value.data.size() == 4) {
    char number[16];
    // Little-endian; the top byte is widened to unsigned before shifting into bit 31. Bytes 07 00
    // 00 00 give dword:00000007.
    uint32_t v = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) | (uint32_t(value.data[3]) << 24);
    std::snprintf(number, sizeof number, "%08x", v);
    return line + "dword:" + number;
  }
  if (value.type == kBinary) {
    line += "hex:";
  } else {
    line += "hex(" + std::to_string(value.type) + "):";
  }
  appendHex(line, value.data);
  return line;
}

// A cursor over one logical line of the file.
struct Cursor {
  std::string_view text;
  size_t at = 0;
  bool done() const { return at >= text.size(); }
  char peek() const { return text[at]; }
  bool take(char c) {
    if (!done() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  bool take(std::string_view word) {
    if (text.substr(at, word.size()) == word) {
      at += word.size();
      return true;
    }
    return false;
  }
};

// Returns -1 for anything that is not a hex digit of either case; callers treat that as a parse
// failure.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string at the cursor; nothing when malformed.
std::optional<std::string> readQuoted(Cursor& cursor) {
  if (!cursor.take('"')) return std::nullopt;
  std::string out;
  while (!cursor.done()) {
    char c = cursor.text[cursor.at++];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (cursor.done()) return std::nullopt;
    char escape = cursor.text[cursor.at++];
    switch (escape) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        if (cursor.at + 2 > cursor.text.size()) return std::nullopt;
        int high = hexDigit(cursor.text[cursor.at]);
        int low = hexDigit(cursor.text[cursor.at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        cursor.at += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<BYTE>> readHexList(Cursor& cursor) {
  std::vector<BYTE> bytes;
  while (!cursor.done()) {
    if (cursor.peek() == ' ' || cursor.peek() == '\t') {
      ++cursor.at;
      continue;
    }
    if (cursor.at + 2 > cursor.text.size()) return std::nullopt;
    int high = hexDigit(cursor.text[cursor.at]);
    int low = hexDigit(cursor.text[cursor.at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<BYTE>(high * 16 + low));
    cursor.at += 2;
    while (!cursor.done() && (cursor.peek() == ' ' || cursor.peek() == '\t')) ++cursor.at;
    if (cursor.done()) break;
    if (!cursor.take(',')) return std::nullopt;
  }
  return bytes;
}

// At most ten digits, and the value is checked after each digit, so anything above 0xFFFFFFFF
// fails instead of wrapping; the 64-bit accumulator cannot overflow before that check. Base 10
// reads hex(<type>) and base 16 reads dword data.
std::optional<uint32_t> readNumber(std::string_view digits, int base) {
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int d = base == 16 ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0) return std::nullopt;
    value = value * base + d;
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Carriage returns are stripped with spaces and tabs, so CRLF files read like LF ones.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The canonical full path of a key header, or nothing when its root is unknown
// or it has empty components.
std::optional<std::string> canonicalKeyPath(std::string_view path) {
  // Everything before the first backslash is the root, matched in any case and replaced by its
  // canonical spelling; the rest keeps the spelling it was written with. A bare root is the root
  // key itself.
  size_t slash = path.find('\\');
  std::string_view root = path.substr(0, slash);
  std::string out;
  for (const char* known : kRoots)
    if (foldCase(root) == foldCase(known)) out = known;
  if (out.empty()) return std::nullopt;
  if (keyPathFault(path)) return std::nullopt;
  if (slash == std::string_view::npos) return out;
  std::string_view rest = path.substr(slash + 1);
  while (true) {
    size_t next = rest.find('\\');
    std::string_view component = rest.substr(0, next);
    // Rejects a trailing backslash or two in a row, such as HKEY_CURRENT_USER\A\\B, which
    // keyPathFault lets through.
    if (component.empty()) return std::nullopt;
    out += '\\';
    out += component;
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  return out;
}

}  // namespace

// Counts one component per backslash, measuring each up to the next backslash or the end; the root
// before the first backslash is bounded only by the total length. HKEY_CURRENT_USER\Soft\Game has
// depth 2 and two components of 4 bytes.
std::optional<std::string> keyPathFault(std::string_view path) {
  if (path.size() > kLongestKeyPath) return "key name longer than " + std::to_string(kLongestKeyPath) + " bytes";
  int depth = 0;
  for (size_t start = path.find('\\'); start != std::string_view::npos;) {
    size_t next = path.find('\\', start + 1);
    size_t length = (next == std::string_view::npos ? path.size() : next) - start - 1;
    if (length > kLongestKeyComponent)
      return "key name part longer than " + std::to_string(kLongestKeyComponent) + " bytes";
    if (++depth > kDeepestKey) return "key name deeper than " + std::to_string(kDeepestKey) + " levels";
    start = next;
  }
  return std::nullopt;
}

// Visits each prefix that ends before a backslash, then the whole path, creating any missing entry
// under its folded path. An entry that already has a path keeps it, so the first spelling wins.
// HKEY_CURRENT_USER\Soft\Game ensures three entries.
void addRegistryKey(RegistryStore& store, const std::string& path) {
  for (size_t slash = path.find('\\'); ; slash = path.find('\\', slash + 1)) {
    std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
    auto& key = store[foldCase(prefix)];
    if (key.path.empty()) key.path = prefix;
    if (slash == std::string::npos) return;
  }
}

// Only A to Z change; UTF-8 bytes are left alone, so non-ASCII letters compare by their exact
// bytes.
std::string foldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Ordering by folded path puts each key before its descendants, because a prefix sorts first.
// Every key is written, empty ones too, so ancestors and empty keys survive a reload. The end line
// covers everything above it, the leading comment included, exactly as the parser measures it.
std::string formatRegistry(const RegistryStore& store) {
  std::string out = "; Saltrun settings. The program rewrites this file whole; keep its format when editing.\n";
  out += kHeader;
  out += '\n';
  for (const auto& [folded, key] : store) {
    out += "\n[" + key.path + "]\n";
    for (const auto& [name, value] : key.values) out += formatValue(value) + "\n";
  }
  out += '\n';
  return out + endLine(out);
}

std::optional<RegistryStore> parseRegistry(std::string_view text, std::string* error) {
  RegistryStore store;
  // Points into store; std::map entries do not move when others are inserted, so the pointer stays
  // valid as later headers add keys.
  RegistryKey* current = nullptr;
  bool sawHeader = false;
  size_t lineNumber = 0;
  size_t at = 0;
  // Reports the last physical line read, which for a wrapped value is its last line.
  auto fail = [&](const std::string& why) -> std::optional<RegistryStore> {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return std::nullopt;
  };
  while (at < text.size()) {
    // One logical line: physical lines ending in '\' continue on the next.
    std::string logical;
    size_t firstLine = lineNumber + 1;
    while (true) {
      size_t end = text.find('\n', at);
      std::string_view physical = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
      at = end == std::string_view::npos ? text.size() : end + 1;
      ++lineNumber;
      std::string_view trimmed = trim(physical);
      // Only hex data is wrapped; comments never continue.
      bool comment = logical.empty() && !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
      // A backslash on the file's very last line is kept as data, since nothing follows to join.
      // Continued pieces are trimmed, which drops appendHex's two-space indent.
      if (!comment && !trimmed.empty() && trimmed.back() == '\\' && at < text.size()) {
        logical += trimmed.substr(0, trimmed.size() - 1);
        continue;
      }
      logical += logical.empty() ? physical : trimmed;
      break;
    }
    std::string_view line = trim(logical);
    // Blank lines and comments are skipped anywhere, before the header too.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (!sawHeader) {
      if (line != kHeader && line != kFirstHeader) {
        // Points the error at the first physical line of the offending logical line.
        lineNumber = firstLine;
        return fail("not a Saltrun registry file");
      }
      sawHeader = true;
      if (line == kHeader) {
        // Read no further than the end line, and only when it matches.
        size_t last = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string_view::npos;
        size_t endAt = last == std::string_view::npos ? 0 : last + 1;
        std::string_view end = text.substr(endAt);
        if (text.back() != '\n' || end.substr(0, kEndWord.size()) != kEndWord || endAt < at) {
          lineNumber = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
          return fail("no end line: the file was cut short");
        }
        if (end != endLine(text.substr(0, endAt))) {
          lineNumber = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
          return fail("the end line does not match what is above it: the file was changed or cut short");
        }
        // Cutting text here keeps the loop from reading the end line as a value.
        text = text.substr(0, endAt);
      }
      continue;
    }
    if (line.front() == '[') {
      // Limits are checked before the name is canonicalised, so an overlong path is reported with
      // its own reason.
      if (line.back() != ']') return fail("unterminated key name");
      std::string_view name = line.substr(1, line.size() - 2);
      if (auto fault = keyPathFault(name)) return fail(*fault);
      auto path = canonicalKeyPath(name);
      if (!path) return fail("bad key name");
      addRegistryKey(store, *path);
      // Counted after the ancestors are added, so one deep header can pass the limit on its own.
      if (store.size() > kMostKeys) return fail("too many keys (more than " + std::to_string(kMostKeys) + ")");
      current = &store[foldCase(*path)];
      continue;
    }
    if (!current) return fail("value outside a key");
    Cursor cursor{line};
    RegistryValue value;
    // The default value is spelled @. A quoted empty name is refused, so formatRegistry's form
    // stays the only one.
    if (!cursor.take('@')) {
      auto name = readQuoted(cursor);
      if (!name) return fail("bad value name");
      if (name->empty()) return fail("empty value name (the default value is written @)");
      value.name = *name;
    }
    if (!cursor.take('=')) return fail("expected '='");
    if (!cursor.done() && cursor.peek() == '"') {
      auto textValue = readQuoted(cursor);
      // Nothing may follow the closing quote.
      if (!textValue || !cursor.done()) return fail("bad string");
      value.type = kString;
      value.data = utf8ToUtf16Bytes(*textValue);
    } else if (cursor.take("dword:")) {
      auto number = readNumber(line.substr(cursor.at), 16);
      if (!number) return fail("bad dword");
      value.type = kDword;
      // Little-endian, the reverse of formatValue: 00000007 becomes 07 00 00 00.
      value.data = {BYTE(*number), BYTE(*number >> 8), BYTE(*number >> 16), BYTE(*number >> 24)};
    } else if (cursor.take("hex")) {
      // Plain hex: means REG_BINARY; hex(n): carries any other type in decimal, such as hex(7).
      value.type = kBinary;
      if (cursor.take('(')) {
        size_t close = line.find(')', cursor.at);
        if (close == std::string_view::npos) return fail("bad value type");
        auto type = readNumber(line.substr(cursor.at, close - cursor.at), 10);
        if (!type) return fail("bad value type");
        value.type = *type;
        cursor.at = close + 1;
      }
      if (!cursor.take(':')) return fail("expected ':'");
      auto bytes = readHexList(cursor);
      if (!bytes) return fail("bad hex bytes");
      value.data = std::move(*bytes);
    } else {
      return fail("unknown value form");
    }
    // A repeated name in the same key, compared without case, replaces the earlier value whole,
    // spelling included. A repeated key header adds to the same key.
    current->values[foldCase(value.name)] = std::move(value);
  }
  // A blank file holds no keys; one with comments but no header line is the
  // start of a file cut short.
  if (!sawHeader && trim(text).find_first_not_of(" \t\r\n") != std::string_view::npos) {
    // The fault is placed on the line after the last one read.
    ++lineNumber;
    return fail("no header line: the file was cut short");
  }
  return store;
}

}  // namespace plat::detail
