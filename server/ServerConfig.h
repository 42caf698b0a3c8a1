// The reference server's settings: from a config file of "key = value" lines
// ('#' starts a comment), then from the command line, which wins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ServerConfig {
  std::string listenAddress = "0.0.0.0";
  uint16_t port = 800;          // plain TCP and POST requests
  uint16_t tunnelPort = 80;     // CONNECT tunnel (plain and POST work there too)
  std::string releaseFolder = "releases";
  std::string serverText;       // type-20 answer; empty answers status 0
  uint32_t partSize = 1536;     // file bytes per type-9 part (Base64 fits a packet)
  uint32_t sessionTimeout = 600;  // seconds a detached session is kept
  // Seconds a logged-in connection may stay silent before it is closed (its
  // session is kept). A player writes at least a keep-alive a minute, so
  // this is three missed keep-alives: a line that died without a close, as
  // a phone out of coverage leaves it, does not hold a connection for ever.
  uint32_t idleTimeout = 180;
  uint32_t maxConnections = 10000;
  bool verbose = false;
  // Connections must open with CONNECT or POST, as when the ports sit behind
  // a web proxy; bare packets are then refused.
  bool httpOnly = false;
  // Messages travel as bare bodies, without packet, header, numbering or
  // session: what the earlier clients of the transport library speak.
  bool bareBodies = false;
  // Where sessions live: "memory" (this process) or redis://HOST:PORT[/DB],
  // shared by every instance behind one balancer.
  std::string sessionStore = "memory";

  // Reads "key = value" lines. Unknown keys and bad values are reported in
  // `errors` ("line N: ...") and leave the setting unchanged. False when any
  // line was wrong.
  bool ParseText(const std::string& text, std::vector<std::string>* errors);
  // Applies one setting by its key; false (with `error`) when the key is
  // unknown or the value out of range.
  bool Set(const std::string& key, const std::string& value, std::string* error);
};

// Where a Redis session store listens: redis://HOST[:PORT][/DB], the port
// 6379 when left out, an IPv6 host in brackets. False when malformed.
struct RedisAddress {
  std::string host;
  uint16_t port = 6379;
  uint32_t db = 0;
};
bool ParseRedisUrl(const std::string& url, RedisAddress* address);

// The command line: --config FILE first, then every --key value (or
// --key=value) pair; --help prints the usage. Returns 0 to run, 1 on a bad
// line (message on stderr), 2 after --help.
int ParseCommandLine(int argc, char** argv, ServerConfig* config);
