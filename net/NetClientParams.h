// The connection settings handed to the online client, copied whole. The
// layout is shared between the game and the transport library, so sizes and
// offsets are fixed.
#pragma once

#include <cstddef>
#include <cstdint>

struct NetClientParams {
  char dns[256];         // primary server host name, NUL-terminated
  char ip[16];           // primary server address, dotted IPv4 text
  char defaultDns[256];  // second server host name
  char defaultIp[16];    // second server address
  char browseUrl[512];   // page fetched to wake the data link: a URL or a dotted address
  // Low 16 bits: the game port (0 means 800). High 16 bits: the CONNECT
  // tunnel's port (0 means 80). A record that holds just 800 is both defaults.
  uint32_t port;
  uint32_t reconnectCount;
  uint32_t reconnectDelay;  // milliseconds
};

static_assert(sizeof(NetClientParams) == 1068);
static_assert(offsetof(NetClientParams, dns) == 0);
static_assert(offsetof(NetClientParams, ip) == 256);
static_assert(offsetof(NetClientParams, defaultDns) == 272);
static_assert(offsetof(NetClientParams, defaultIp) == 528);
static_assert(offsetof(NetClientParams, browseUrl) == 544);
static_assert(offsetof(NetClientParams, port) == 1056);
static_assert(offsetof(NetClientParams, reconnectCount) == 1060);
static_assert(offsetof(NetClientParams, reconnectDelay) == 1064);
