// saltrun-probe: checks a game server as the game would, through
// libTransport.so. Logs in, prints the login reply and the server text, and
// with --download fetches the current package in parts.
//
//   saltrun-probe HOST[:PORT] [--type 0|1|2] [--tunnel-port N] [--download FILE] [--pace MS]
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/NetError.h"
#include "net/NetMessage.h"
#include "net/NetPackage.h"
#include "transport/CNetClient3.h"

namespace {

// What the transport reported: its kind, the message type (-1 when not a message), an error code
// and copies of the message parameters.
struct Event {
  int32_t kind = 0;
  int32_t type = -1;
  uint32_t code = 0;
  std::vector<std::string> params;
};

// Shared by onPackage, which fills the queue, and next, which drains it; lock guards all three.
std::mutex lock;
std::condition_variable arrived;
std::deque<Event> events;

bool onPackage(NetPackage* package) {
  Event event;
  event.kind = package->GetKind();
  if (auto* message = dynamic_cast<NetMessage*>(package->GetObject())) {
    event.type = message->GetType();
    for (int32_t i = 0; i < message->GetParams().GetCount(); ++i) {
      char* data = nullptr;
      uint32_t length = 0;
      message->GetParams().GetAt(i, &data, &length);
      // Copied by length, so the bytes outlive the package and binary part data stays whole.
      event.params.emplace_back(data, length);
    }
  } else if (auto* error = dynamic_cast<NetError*>(package->GetObject())) {
    event.code = error->GetCode();
  } else {
    // Neither message nor error: dropped without waking next.
    return true;  // progress information
  }
  std::lock_guard guard(lock);
  events.push_back(std::move(event));
  arrived.notify_all();
  return true;
}

// The next message of `type`, or false on an error or after `seconds`.
bool next(int32_t type, Event* out, int seconds) {
  std::unique_lock guard(lock);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // Messages of other types are discarded while waiting, and an error event ends the wait.
    while (!events.empty()) {
      Event event = std::move(events.front());
      events.pop_front();
      if (event.kind == NetPackage::KindError) {
        std::fprintf(stderr, "saltrun-probe: the transport reports error %u%s\n", event.code,
                     event.code == 11 ? " (connection given up)" : "");
        return false;
      }
      if (event.type == type) {
        *out = std::move(event);
        return true;
      }
    }
    // After the deadline, events that came in at the last moment are still examined before giving
    // up.
    if (arrived.wait_until(guard, deadline) == std::cv_status::timeout && events.empty()) {
      std::fprintf(stderr, "saltrun-probe: no answer of type %d within %d s\n", type, seconds);
      return false;
    }
  }
}

std::string text(const Event& event, size_t index) {
  // c_str cuts the value at its first zero byte, so a parameter that ends in a terminator compares
  // as plain text; part data is taken from params directly instead.
  return index < event.params.size() ? std::string(event.params[index].c_str()) : std::string();
}

NetMessage request(int32_t type, std::initializer_list<std::string> params) {
  NetMessage message;
  message.SetType(type);
  message.SetPriority(2);
  for (const auto& param : params) message.GetParams().AddText(param.c_str());
  return message;
}

class Probe : public CNetClient3 {
public:
  using CNetClient3::ForceConnectionType;
};

int usage() {
  std::fputs("usage: saltrun-probe HOST[:PORT] [--type 0|1|2] [--tunnel-port N] [--download FILE] [--pace MS]\n"
             "  --type 0 plain TCP (default), 1 CONNECT tunnel, 2 POST requests\n"
             "  --pace MS waits that long between parts, as a slow link would\n",
             stderr);
  return 2;
}

bool readPort(const char* text, uint16_t* port) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // The whole text must be digits for strtol; empty text, trailing characters, 0 or values over
  // 65535 are refused.
  if (!*text || *end || value < 1 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) return usage();
  std::string host = argv[1];
  uint16_t port = 800, tunnelPort = 80;
  int type = 0;
  long paceMs = 0;
  std::string download;
  // The last colon splits off the port, as in "HOST:900".
  size_t colon = host.rfind(':');
  if (colon != std::string::npos) {
    if (!readPort(host.c_str() + colon + 1, &port)) return usage();
    host.resize(colon);
  }
  for (int i = 2; i < argc; ++i) {
    std::string option = argv[i];
    // Every option takes a value; a missing one shows the usage.
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (option == "--type" && std::strlen(value) == 1 && value[0] >= '0' && value[0] <= '2') type = value[0] - '0';
    else if (option == "--tunnel-port" && readPort(value, &tunnelPort)) continue;
    else if (option == "--download") download = value;
    else if (option == "--pace" && (paceMs = std::atol(value)) >= 0 && paceMs <= 60000) continue;
    else return usage();
  }
  if (host.empty() || host.size() > 255) return usage();

  NetClientParams params{};
  std::snprintf(params.dns, sizeof params.dns, "%s", host.c_str());
  // Plain port in the low 16 bits, tunnel port in the high 16: 800 and 80 give 800 + 80 × 65536 =
  // 5,243,680.
  params.port = port | (uint32_t{tunnelPort} << 16);
  params.reconnectCount = 3;
  params.reconnectDelay = 1000;
  std::snprintf(params.browseUrl, sizeof params.browseUrl, "http://%s/", host.c_str());

  Probe client;
  client.SetNetHandler(&onPackage);
  if (!client.Open(params)) {
    std::fprintf(stderr, "saltrun-probe: cannot open the client\n");
    return 1;
  }
  client.ForceConnectionType(type);
  auto started = std::chrono::steady_clock::now();
  client.Login("", "", nullptr, 12, "1", "PPC");
  Event reply;
  // As the printout reads it, the reply holds the file identifier in parameter 2, the build in 3,
  // the name in 4, the size in 5 and the part count in 7.
  if (!next(1, &reply, 30)) return 1;
  double loginMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::printf("logged in (%.0f ms)\n  current build  %s\n  file           %s\n  name           %s\n"
              "  size           %s bytes\n  parts          %s\n",
              loginMs, text(reply, 3).c_str(), text(reply, 2).c_str(), text(reply, 4).c_str(), text(reply, 5).c_str(),
              text(reply, 7).c_str());

  NetMessage ask = request(20, {"1", "1"});
  client.Send(&ask);
  Event serverText;
  if (!next(20, &serverText, 30)) return 1;
  // A nonzero first parameter means there is a server text, carried in parameter 2.
  if (std::atoi(text(serverText, 0).c_str()) != 0) std::printf("server text: %s\n", text(serverText, 2).c_str());
  else std::printf("server text: none\n");

  int result = 0;
  if (!download.empty()) {
    std::string identifier = text(reply, 2);
    // A missing or non-numeric part count gives 0, so no part is requested.
    long parts = std::atol(text(reply, 7).c_str());
    std::ofstream file(download, std::ios::binary | std::ios::trunc);
    if (!file) {
      std::fprintf(stderr, "saltrun-probe: cannot write %s\n", download.c_str());
      // With result set, the loop below does not run.
      result = 1;
    }
    auto begun = std::chrono::steady_clock::now();
    uint64_t bytes = 0;
    for (long k = 1; result == 0 && k <= parts; ++k) {
      if (paceMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
      NetMessage part = request(9, {"1", identifier, std::to_string(k)});
      client.Send(&part);
      Event piece;
      // A part counts only when parameter 0 is "2", parameter 2 echoes k and there are at least
      // four parameters; its data is parameter 3.
      if (!next(9, &piece, 60) || text(piece, 0) != "2" || std::atol(text(piece, 2).c_str()) != k ||
          piece.params.size() < 4) {
        std::fprintf(stderr, "\nsaltrun-probe: part %ld failed\n", k);
        result = 1;
        break;
      }
      file.write(piece.params[3].data(), static_cast<std::streamsize>(piece.params[3].size()));
      bytes += piece.params[3].size();
      // For k = 3 of 12 parts, 10 of the 40 marks are shown, padded with spaces to full width.
      int filled = static_cast<int>(40 * k / parts);
      std::fprintf(stderr, "\r[%-40.*s] %ld/%ld", filled, "########################################", k, parts);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    if (result == 0) {
      std::fprintf(stderr, "\n");
      std::printf("downloaded %llu bytes in %.2f s to %s\n", static_cast<unsigned long long>(bytes), seconds,
                  download.c_str());
    }
  }
  // Reached after a failed download too; only the early returns above skip the logout.
  client.Logout();
  client.Close(true);
  return result;
}
