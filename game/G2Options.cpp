/*
 * Stores the settings record in the registry in two shapes: the fixed little-endian game options
 * block, built by block and read back by setBlock, and one text value per connection setting.
 * loadOrSave handles both halves in the same direction, opening or creating each key under
 * HKEY_LOCAL_MACHINE and closing it again. Numbers travel as decimal text, and the tunnel port is
 * split out of the high half of the port field.
 */
#include "game/G2Options.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/RegistryText.h"
#include "platform/unicode.h"
#include "platform/registry.h"

namespace {

const char* const GameKey = "Software\\Velmo\\Saltrun";
const char* const ConnectionKey = "Software\\Velmo\\Saltrun\\TM";
const char* const TunnelPortValue = "Tunnel port";
const char* const OptionsValue = "Options";
const char* const DamagedOptionsValue = "Options.damaged";

// Phrases start after the 34 bytes of scalar fields; 24 phrases of 60 units at two bytes each end
// at 2914, so the block's last two bytes stay zero.
constexpr size_t ChatPhrasesOffset = 34;

const char16_t* const DefaultChatPhrases[G2Options::ChatPhraseCount] = {
    u"Hello",          u"Nice try",     u"We will do better next time",
    u"Play again?",    u"Good job",     u"Good game",
    u"Oops!",          u"Ouch!",        u"Not again!",
    u"It's your turn", u"Are you still there?", u"Sorry, I have to go now",
    u"Yes",            u"No",           u"Goodbye",
    u"Thank you",      u"You're welcome", u"It was luck",
    u"Be right back...", u"OK, I'm back", u"You're welcome",
    u"It was luck",    u"Be right back...", u"OK, I'm back",
};

// Least significant byte first, so the block's bytes do not depend on the host's byte order.
void putU32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t getU32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}

// The float's bits are stored unchanged, NaN and infinity included.
void putFloat(uint8_t* out, float value) { putU32(out, std::bit_cast<uint32_t>(value)); }
float getFloat(const uint8_t* in) { return std::bit_cast<float>(getU32(in)); }

// The whole REG_SZ value `name`, or false when missing, of another type or
// unreadable.
bool queryText(HKEY key, const char* name, std::string* text) {
  DWORD type = REG_NONE;
  DWORD size = 0;
  // The first query only asks for the size; the second fetches the data into a buffer of that
  // size.
  if (plat::regQueryValue(key, name, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  std::vector<uint8_t> data(size);
  if (plat::regQueryValue(key, name, &type, data.data(), &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  *text = plat::utf16BytesToUtf8(data.data(), std::min<size_t>(size, data.size()));
  return true;
}

void setText(HKEY key, const char* name, std::string_view text) {
  const std::vector<uint8_t> data = plat::utf8ToUtf16Bytes(text);
  plat::regSetValue(key, name, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
}

std::string_view fieldText(const char* field, size_t capacity) {
  // Stops at capacity when the field holds no terminator.
  return std::string_view(field, strnlen(field, capacity));
}

// Opens `path`, creating it when it does not exist yet.
HKEY openOrCreate(const char* path) {
  HKEY key = nullptr;
  if (plat::regOpenKey(HKEY_LOCAL_MACHINE, path, &key) == ERROR_SUCCESS) return key;
  if (plat::regCreateKey(HKEY_LOCAL_MACHINE, path, &key) == ERROR_SUCCESS) return key;
  return nullptr;
}

// The next save would overwrite an "Options" value that cannot be used, and
// with it the statistics it may still hold: keep its bytes under another name
// and say so.
void keepUnusableOptions(HKEY key, DWORD type, const std::vector<uint8_t>& bytes) {
  // The bytes keep their original type, so they stay exactly as they were stored.
  const bool kept = plat::regSetValue(key, DamagedOptionsValue, type, bytes.data(),
                                      static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
  std::fprintf(stderr,
               "saltrun: the stored game options cannot be used (%zu bytes of type %u where %zu bytes of binary "
               "data belong); %s and defaults are used\n",
               bytes.size(), static_cast<unsigned>(type), G2Options::BlockSize,
               kept ? "they were kept as \"Options.damaged\"" : "they could not be kept aside");
}

}  // namespace

G2Options::G2Options() {
  // chatPhrases_ starts all zero, so each copied phrase is followed by terminators up to its 60
  // units.
  for (int i = 0; i < ChatPhraseCount; ++i) {
    const std::u16string_view phrase(DefaultChatPhrases[i]);
    std::copy(phrase.begin(), phrase.end(), chatPhrases_[i].begin());
  }
  copyToField(connection_.dns, "localhost");
  copyToField(connection_.ip, "127.0.0.1");
  copyToField(connection_.defaultDns, "");
  copyToField(connection_.defaultIp, "127.0.0.1");
  copyToField(connection_.browseUrl, "http://localhost/");
  connection_.port = 800;
  connection_.reconnectCount = 10;
  connection_.reconnectDelay = 5000;
}

G2Options::~G2Options() = default;

std::u16string G2Options::chatPhrase(int index) const {
  if (index < 0 || index >= ChatPhraseCount) return {};
  const auto& phrase = chatPhrases_[static_cast<size_t>(index)];
  // A phrase with no terminator in its 60 units is returned whole.
  return std::u16string(phrase.data(), std::find(phrase.begin(), phrase.end(), u'\0') - phrase.begin());
}

G2Options::Block G2Options::block() const {
  Block out{};
  putU32(&out[0], reserved0_);
  // Bytes 6-7 and 32-33 are never written and stay zero, as does the tail after the phrases.
  out[4] = soundOn_;
  out[5] = musicOn_;
  putU32(&out[8], reserved8_);
  putU32(&out[12], reserved12_);
  putFloat(&out[16], credit_);
  putFloat(&out[20], highestWin_);
  putFloat(&out[24], averageWin_);
  putU32(&out[28], spinsPlayed_);
  size_t offset = ChatPhrasesOffset;
  for (const auto& phrase : chatPhrases_) {
    // Every unit is written, terminators and padding included, so each phrase takes exactly 120
    // bytes.
    for (char16_t unit : phrase) {
      out[offset++] = static_cast<uint8_t>(unit);
      out[offset++] = static_cast<uint8_t>(unit >> 8);
    }
  }
  return out;
}

bool G2Options::setBlock(std::span<const uint8_t> bytes) {
  // The size check comes first, so a short span is never read past its end.
  if (bytes.size() != BlockSize) return false;
  reserved0_ = getU32(&bytes[0]);
  soundOn_ = bytes[4];
  musicOn_ = bytes[5];
  reserved8_ = getU32(&bytes[8]);
  reserved12_ = getU32(&bytes[12]);
  credit_ = getFloat(&bytes[16]);
  highestWin_ = getFloat(&bytes[20]);
  averageWin_ = getFloat(&bytes[24]);
  spinsPlayed_ = getU32(&bytes[28]);
  size_t offset = ChatPhrasesOffset;
  for (auto& phrase : chatPhrases_) {
    for (char16_t& unit : phrase) {
      unit = static_cast<char16_t>(bytes[offset] | bytes[offset + 1] << 8);
      offset += 2;
    }
  }
  return true;
}

bool G2Options::loadOrSave(bool load) {
  if (HKEY key = openOrCreate(GameKey)) {
    if (load) {
      // Only a complete block is taken: a value of another type or size
      // would leave a mix of stored bytes and garbage.
      DWORD type = REG_NONE;
      DWORD size = 0;
      // A missing Options value fails this query and leaves the defaults in place, with no
      // message.
      if (plat::regQueryValue(key, OptionsValue, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<uint8_t> stored(size);
        if (plat::regQueryValue(key, OptionsValue, &type, stored.data(), &size) == ERROR_SUCCESS &&
            type == REG_BINARY && size == BlockSize) {
          // Type and size are judged from the second query, the one that filled stored.
          setBlock(stored);
        } else {
          keepUnusableOptions(key, type, stored);
        }
      }
    } else {
      const Block bytes = block();
      plat::regSetValue(key, OptionsValue, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    plat::regCloseKey(key);
  }

  // The connection key is handled even when the game key could not be opened.
  HKEY key = openOrCreate(ConnectionKey);
  // Without the key, the connection settings keep their current values and success is still
  // returned.
  if (!key) return true;
  struct TextSetting {
    const char* name;
    char* field;
    size_t capacity;
  };
  const TextSetting texts[] = {
      {"DNS", connection_.dns, sizeof connection_.dns},
      {"IP", connection_.ip, sizeof connection_.ip},
      {"DefaultDNS", connection_.defaultDns, sizeof connection_.defaultDns},
      {"DefaultIP", connection_.defaultIp, sizeof connection_.defaultIp},
      {"BrowseURL", connection_.browseUrl, sizeof connection_.browseUrl},
  };
  struct NumberSetting {
    const char* name;
    uint32_t* field;
  };
  const NumberSetting numbers[] = {
      {"Port", &connection_.port},
      {"Reconnect count", &connection_.reconnectCount},
      {"Reconnect delay", &connection_.reconnectDelay},
  };
  for (const TextSetting& setting : texts) {
    if (load) {
      std::string text;
      // A missing or non-text value leaves the field's current text.
      if (queryText(key, setting.name, &text)) copyToField(setting.field, setting.capacity, text);
    } else {
      setText(key, setting.name, fieldText(setting.field, setting.capacity));
    }
  }
  for (const NumberSetting& setting : numbers) {
    if (load) {
      std::string text;
      if (queryText(key, setting.name, &text)) *setting.field = static_cast<uint32_t>(parseDecimal(text));
    } else {
      char text[16];
      // Numbers are written as signed decimal, so a value above INT32_MAX is stored with a minus
      // sign: 4294967295 becomes -1.
      std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(*setting.field));
      setText(key, setting.name, text);
    }
  }
  // The CONNECT tunnel's port rides in the high 16 bits of the port field
  // (the game port in the low ones). Records from before "Tunnel port"
  // existed have neither the value nor high bits: the transport reads that
  // as port 80.
  if (load) {
    std::string text;
    // Port has just been read whole; only its low half is kept and the tunnel port fills the high
    // half. For example, Port 800 and Tunnel port 8080 give 800 | 8080 << 16.
    if (queryText(key, TunnelPortValue, &text))
      connection_.port = (connection_.port & 0xFFFF) | ((static_cast<uint32_t>(parseDecimal(text)) & 0xFFFF) << 16);
  } else if (connection_.port >> 16) {
    // The number loop above already wrote Port as the full 32-bit value. With a tunnel port
    // present it is rewritten as the low half only: 8080 << 16 | 800 becomes Port 800 and Tunnel
    // port 8080.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(connection_.port & 0xFFFF));
    setText(key, "Port", text);
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(connection_.port >> 16));
    setText(key, TunnelPortValue, text);
  }
  plat::regCloseKey(key);
  return true;
}
