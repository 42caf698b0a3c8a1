/*
 * Turns settings text into ServerConfig fields. Set is the single place that checks and applies
 * one key, and both the config file reader ParseText and the command line path go through it.
 * ParseCommandLine collects every option first, loads the config file, then applies the collected
 * options, so the command line wins wherever the options appear. ParseRedisUrl checks a session
 * store address for Set.
 */
#include "server/ServerConfig.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string trim(const std::string& text) {
  // Carriage returns are stripped too, so files with CRLF line ends read the same.
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool readNumber(const std::string& text, uint64_t minimum, uint64_t maximum, uint64_t* value) {
  // At most 10 digits keeps the value below 10^10, far inside uint64_t; signs, spaces and other
  // bases are refused.
  if (text.empty() || text.size() > 10) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  if (result < minimum || result > maximum) return false;
  *value = result;
  return true;
}

bool readFlag(const std::string& text, bool* value) {
  // Only these lowercase words match; on any other word the flag keeps its old value and the
  // caller reports it.
  if (text == "1" || text == "true" || text == "yes" || text == "on") *value = true;
  else if (text == "0" || text == "false" || text == "no" || text == "off") *value = false;
  else return false;
  return true;
}

const char kUsage[] =
    "usage: saltrun-server [--config FILE] [--listen ADDRESS] [--port N] [--tunnel-port N]\n"
    "                      [--releases FOLDER] [--server-text TEXT] [--part-size BYTES]\n"
    "                      [--session-timeout SECONDS] [--idle-timeout SECONDS]\n"
    "                      [--max-connections N] [--http-only]\n"
    "                      [--bare-bodies] [--session-store memory|redis://HOST:PORT[/DB]]\n"
    "                      [--verbose]\n"
    "--bare-bodies serves the earlier clients, whose messages travel without packets,\n"
    "numbering or sessions.\n"
    "Config file keys, one \"key = value\" per line:\n"
    "  listen, port, tunnel_port, releases, server_text, part_size, session_timeout,\n"
    "  idle_timeout, max_connections, http_only, bare_bodies, session_store, verbose\n";

}  // namespace

bool ServerConfig::Set(const std::string& key, const std::string& value, std::string* error) {
  uint64_t number = 0;
  // Stores into number only on success; otherwise writes a message such as "port: expected a
  // number from 0 to 65535".
  auto range = [&](uint64_t low, uint64_t high) {
    if (readNumber(value, low, high, &number)) return true;
    *error = key + ": expected a number from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
  };
  if (key == "listen") {
    if (value.empty()) {
      *error = "listen: empty address";
      return false;
    }
    listenAddress = value;
  } else if (key == "port") {
    // Zero passes the range check for both ports.
    if (!range(0, 65535)) return false;
    port = static_cast<uint16_t>(number);
  } else if (key == "tunnel_port") {
    if (!range(0, 65535)) return false;
    tunnelPort = static_cast<uint16_t>(number);
  } else if (key == "releases") {
    // Any text is taken, the empty one included.
    releaseFolder = value;
  } else if (key == "server_text") {
    // The game shows at most 259 characters.
    if (value.size() > 259) {
      *error = "server_text: longer than 259 characters";
      return false;
    }
    serverText = value;
  } else if (key == "part_size") {
    // 1728 bytes are 2304 Base64 characters: with the part's other fields,
    // its header and envelope this still fits a packet of 2499 characters
    // (parts of 1780 bytes no longer do, and the download stalls).
    if (!range(1, 1728)) return false;
    partSize = static_cast<uint32_t>(number);
  } else if (key == "session_timeout") {
    if (!range(1, 86400)) return false;
    sessionTimeout = static_cast<uint32_t>(number);
  } else if (key == "idle_timeout") {
    if (!range(1, 86400)) return false;
    idleTimeout = static_cast<uint32_t>(number);
  } else if (key == "max_connections") {
    if (!range(1, 1000000)) return false;
    maxConnections = static_cast<uint32_t>(number);
  } else if (key == "verbose") {
    if (!readFlag(value, &verbose)) {
      *error = "verbose: expected yes or no";
      return false;
    }
  } else if (key == "http_only") {
    if (!readFlag(value, &httpOnly)) {
      *error = "http_only: expected yes or no";
      return false;
    }
  } else if (key == "bare_bodies") {
    if (!readFlag(value, &bareBodies)) {
      *error = "bare_bodies: expected yes or no";
      return false;
    }
  } else if (key == "session_store") {
    RedisAddress address;
    // The URL is parsed only to check it; sessionStore keeps the raw text.
    if (value != "memory" && !ParseRedisUrl(value, &address)) {
      *error = "session_store: expected memory or redis://HOST:PORT[/DB]";
      return false;
    }
    sessionStore = value;
  } else {
    *error = "unknown setting \"" + key + "\"";
    return false;
  }
  return true;
}

bool ParseRedisUrl(const std::string& url, RedisAddress* address) {
  static const char kScheme[] = "redis://";
  if (url.rfind(kScheme, 0) != 0) return false;
  std::string rest = url.substr(sizeof kScheme - 1);
  uint64_t number = 0;
  // The defaults are written first, so a URL refused later may leave some fields of address
  // already filled.
  address->db = 0;
  // The database is everything after the first slash, 0 to 9999.
  size_t slash = rest.find('/');
  if (slash != std::string::npos) {
    if (!readNumber(rest.substr(slash + 1), 0, 9999, &number)) return false;
    address->db = static_cast<uint32_t>(number);
    rest.resize(slash);
  }
  address->port = 6379;
  size_t colon = rest.rfind(':');
  if (colon != std::string::npos && rest.find(']', colon) == std::string::npos) {
    if (!readNumber(rest.substr(colon + 1), 1, 65535, &number)) return false;
    address->port = static_cast<uint16_t>(number);
    rest.resize(colon);
  }
  // An IPv6 address only in brackets, so that its colons are not a port's.
  bool bracketed = rest.size() > 2 && rest.front() == '[' && rest.back() == ']';
  // "[]" has size 2, so it is not taken as bracketed and its brackets fail the check below.
  if (bracketed) rest = rest.substr(1, rest.size() - 2);
  // An unbracketed host may not contain a colon; a bracketed one may. Hosts over 255 characters
  // are refused.
  if (rest.empty() || rest.size() > 255 || rest.find_first_of(bracketed ? "/[] \t" : "/[] \t:") != std::string::npos)
    return false;
  address->host = rest;
  return true;
}

bool ServerConfig::ParseText(const std::string& text, std::vector<std::string>* errors) {
  std::istringstream lines(text);
  std::string line;
  // Every line is counted, blank and comment lines too, so reported numbers match the file.
  int number = 0;
  bool ok = true;
  while (std::getline(lines, line)) {
    ++number;
    std::string content = trim(line);
    // '#' only starts a comment at the start of the trimmed line; a later '#' is part of the
    // value.
    if (content.empty() || content[0] == '#') continue;
    // The first '=' splits the line, so a value may itself contain '='.
    size_t equals = content.find('=');
    std::string error;
    if (equals == std::string::npos) {
      error = "expected key = value";
    } else {
      std::string key = trim(content.substr(0, equals));
      std::string value = trim(content.substr(equals + 1));
      // One pair of quotes is removed after trimming, which lets a value keep spaces at its ends:
      // "  x  " becomes two spaces, x, two spaces.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      if (Set(key, value, &error)) continue;
    }
    // A bad line does not stop later lines from being applied.
    ok = false;
    // errors may be null; the return value still reports the failure.
    if (errors) errors->push_back("line " + std::to_string(number) + ": " + error);
  }
  return ok;
}

int ParseCommandLine(int argc, char** argv, ServerConfig* config) {
  std::vector<std::pair<std::string, std::string>> settings;
  std::string configFile;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // --help returns 2 when reached, unless an earlier argument has already failed.
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 2;
    }
    if (argument.rfind("--", 0) != 0) {
      std::fprintf(stderr, "saltrun-server: unexpected argument \"%s\"\n%s", argument.c_str(), kUsage);
      return 1;
    }
    std::string key = argument.substr(2), value;
    size_t equals = key.find('=');
    if (equals != std::string::npos) {
      value = key.substr(equals + 1);
      key = key.substr(0, equals);
    } else if (key == "verbose" || key == "http-only" || key == "bare-bodies") {
      value = "yes";
    } else if (i + 1 < argc) {
      // The next argument is taken as the value even when it starts with "--".
      value = argv[++i];
    } else {
      std::fprintf(stderr, "saltrun-server: --%s needs a value\n", key.c_str());
      return 1;
    }
    // Hyphens become underscores, so --tunnel-port and --tunnel_port both set tunnel_port.
    for (char& c : key) {
      if (c == '-') c = '_';
    }
    // With --config given twice, the last file named is the one read.
    if (key == "config") configFile = value;
    else settings.emplace_back(key, value);
  }
  if (!configFile.empty()) {
    std::ifstream file(configFile);
    if (!file) {
      std::fprintf(stderr, "saltrun-server: cannot read %s\n", configFile.c_str());
      return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::vector<std::string> errors;
    if (!config->ParseText(text.str(), &errors)) {
      for (const auto& error : errors) std::fprintf(stderr, "saltrun-server: %s: %s\n", configFile.c_str(), error.c_str());
      return 1;
    }
  }
  for (const auto& [key, value] : settings) {
    std::string error;
    // Applied in command line order, so for a repeated key the last value stays.
    if (!config->Set(key, value, &error)) {
      std::fprintf(stderr, "saltrun-server: --%s\n%s", error.c_str(), kUsage);
      return 1;
    }
  }
  return 0;
}
