// saltrun-server: the reference game server. See README.md for how to run it.
#include <cstdio>
#include <cstring>

#include "server/GameServer.h"
#include "server/ServerConfig.h"
#include "server/SessionStore.h"

int main(int argc, char** argv) {
  // As every program of the game answers it, before the settings are read.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("saltrun-server %s\n", SALTRUN_VERSION);
      return 0;
    }
  }
  ServerConfig config;
  int parsed = ParseCommandLine(argc, argv, &config);
  if (parsed == 2) return 0;
  if (parsed != 0) return 2;
  std::unique_ptr<SessionStore> sessions;
  if (config.sessionStore == "memory") {
    sessions = MakeMemorySessionStore();
  } else {
    std::string error;
    sessions = MakeRedisSessionStore(config.sessionStore, config.sessionTimeout, &error);
    if (!sessions) {
      std::fprintf(stderr, "saltrun-server: %s\n", error.c_str());
      return 2;
    }
  }
  GameServer server(config, *sessions);
  if (!server.Start()) return 1;
  return server.Run(true);
}
