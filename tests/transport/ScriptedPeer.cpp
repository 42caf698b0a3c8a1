/*
 * Serves from its own thread. It accepts connections, records every byte it reads into `received_`
 * under the mutex, and cuts each connection's stream at "</b44>". After the n-th complete packet
 * on a connection it writes `answers_[n]` when that answer is not empty. Packets are counted per
 * connection, so every reconnect starts the script again from `answers_[0]`. The free functions
 * build the packets such a script holds.
 */
#include "ScriptedPeer.h"

#include <chrono>

// Port 0 lets the system choose the port that Port() reports.
ScriptedPeer::ScriptedPeer(std::vector<std::string> answers) : answers_(std::move(answers)) {
  listener_.listen("127.0.0.1", 0);
  thread_ = std::thread([this] { Serve(); });
}

ScriptedPeer::~ScriptedPeer() {
  stop_.store(true);
  thread_.join();
}

// Returns a copy under the lock because Serve appends to `received_` concurrently.
std::string ScriptedPeer::Received() {
  std::lock_guard lock(mutex_);
  return received_;
}

void ScriptedPeer::Serve() {
  plat::Poller poller;
  poller.add(listener_, plat::Poller::Readable, 0);
  std::vector<plat::TcpSocket> peers;
  std::vector<size_t> packets;  // complete packets seen per peer
  std::vector<std::string> pending;
  std::vector<plat::Poller::Ready> ready;
  while (!stop_.load()) {
    poller.wait(20, &ready);
    for (const auto& event : ready) {
      if (event.tag == 0) {
        plat::TcpSocket socket = listener_.accept();
        if (!socket.valid()) continue;
        // Peers are never erased, so tag index+1 stays valid, and a closed peer keeps its slot.
        poller.add(socket, plat::Poller::Readable, peers.size() + 1);
        peers.push_back(std::move(socket));
        packets.push_back(0);
        pending.emplace_back();
        ++connections_;
        continue;
      }
      size_t index = event.tag - 1;
      char buffer[4096];
      long got = peers[index].receive(buffer, sizeof buffer);
      // A would-block read only means there is nothing to read yet; only an end or a real error
      // closes the peer.
      if (got <= 0) {
        if (got == 0 || plat::lastSocketError() != plat::WSAEWOULDBLOCK) {
          poller.remove(peers[index]);
          peers[index].close();
        }
        continue;
      }
      {
        std::lock_guard lock(mutex_);
        received_.append(buffer, static_cast<size_t>(got));
      }
      pending[index].append(buffer, static_cast<size_t>(got));
      // The loop answers several packets from one read and keeps a partial one pending; 6 is the
      // length of "</b44>". Reading "<b44>a</b44><b44>b" counts one packet and leaves "<b44>b"
      // pending.
      for (size_t end; (end = pending[index].find("</b44>")) != std::string::npos;) {
        pending[index].erase(0, end + 6);
        size_t number = packets[index]++;
        // Packets beyond the script, or with an empty answer, get no write, and reading goes on.
        if (number < answers_.size() && !answers_[number].empty())
          peers[index].sendAll(answers_[number].data(), answers_[number].size(), 2000);
      }
    }
  }
}

// header(2, 7, "s") gives "<h44>2<p>7</p><p>s</p></h44>".
std::string header(int type, uint32_t number, const std::string& session) {
  return "<h44>" + std::to_string(type) + "<p>" + std::to_string(number) + "</p><p>" + session + "</p></h44>";
}

// A type-1 header numbered 0, followed by a fixed login-reply body.
std::string attachWithLoginReply(const std::string& session) {
  return "<b44>" + header(1, 0, session) +
         "<g44>1<p>1</p><p></p><p>32-10</p><p>32</p><p>saltrun-32.cab</p><p>10</p><p>0</p><p>1</p></g44></b44>";
}

// A type-2 header with the given number, with the body inside one packet.
std::string numbered(uint32_t number, const std::string& session, const std::string& body) {
  return "<b44>" + header(2, number, session) + body + "</b44>";
}
