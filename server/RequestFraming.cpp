/*
 * Splits a connection's byte stream into events. Feed appends to pending_ and calls Step until a
 * step makes no progress. Each step either hands on bare packet text, consumes a CONNECT head,
 * consumes a POST head with its body, or waits for more bytes. A false step ends the stream.
 * sawRequest_ records that a full request head was accepted, which lets bare packets through under
 * httpFirst_.
 */
#include "server/RequestFraming.h"

#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kConnect = "CONNECT ";
constexpr std::string_view kPost = "POST ";

// True when `text` could still grow into `word`.
bool prefixOf(std::string_view text, std::string_view word) {
  // Only a strictly shorter text counts; a complete word is left to startsWith.
  return text.size() < word.size() && word.substr(0, text.size()) == text;
}

bool startsWith(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && text.substr(0, word.size()) == word;
}

// ASCII-only case folding, which is enough for header names.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The Content-Length of a request head, or -1 when absent or malformed.
long contentLength(std::string_view head) {
  // Starts after the first CRLF, skipping the request line; since the caller keeps the head's last
  // CRLF, every header line ends in one. The first Content-Length header decides.
  size_t at = head.find("\r\n");
  while (at != std::string_view::npos && at + 2 < head.size()) {
    size_t end = head.find("\r\n", at + 2);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(at + 2, end - at - 2);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && equalsIgnoringCase(line.substr(0, colon), "Content-Length")) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      // At most 7 digits keeps the number below 10,000,000, so it cannot overflow; the caller then
      // checks it against MaxBody.
      if (value.empty() || value.size() > 7) return -1;
      long number = 0;
      for (char c : value) {
        if (c < '0' || c > '9') return -1;
        number = number * 10 + (c - '0');
      }
      return number;
    }
    at = end;
  }
  return -1;
}

}  // namespace

bool RequestFraming::Feed(const char* data, size_t length, const Sink& sink) {
  pending_.append(data, length);
  bool progressed = true;
  while (progressed && !pending_.empty()) {
    progressed = false;
    if (!Step(sink, &progressed)) return false;
  }
  // Everything taken: an idle connection keeps no read's worth of room.
  if (pending_.empty()) std::string().swap(pending_);
  // Bytes left over, such as a partial request, may not exceed MaxPending.
  return pending_.size() <= MaxPending;
}

bool RequestFraming::Step(const Sink& sink, bool* progressed) {
  std::string_view text = pending_;
  bool isConnect = startsWith(text, kConnect);
  bool isPost = startsWith(text, kPost);
  if (!isConnect && !isPost) {
    // A stream so far holding only "POS" or "CONN" may still become a request, so it waits without
    // progress.
    if (prefixOf(text, kConnect) || prefixOf(text, kPost)) return true;  // wait for the rest
    if (httpFirst_ && !sawRequest_) return false;
    // Bare packet text: hand on everything up to the next request, which
    // can only start right after a packet's end marker.
    size_t cut = text.size();
    // Takes the earliest end marker that is directly followed by a request word; with none, all
    // pending text goes on as packets.
    for (std::string_view word : {kPost, kConnect}) {
      size_t at = text.find(std::string("</b44>").append(word));
      if (at != std::string_view::npos && at + 6 < cut) cut = at + 6;
    }
    // The sink gets a pointer into pending_, valid only until the erase below.
    sink(Event::Packets, pending_.data(), cut);
    pending_.erase(0, cut);
    *progressed = true;
    return true;
  }
  size_t headEnd = text.find("\r\n\r\n");
  // No blank line yet: the partial head is kept only while it stays within MaxHead.
  if (headEnd == std::string_view::npos) return text.size() <= MaxHead;
  if (headEnd + 4 > MaxHead) return false;
  std::string_view head = text.substr(0, headEnd + 2);
  // The version text may appear anywhere in the head, not only on the request line.
  if (head.find(" HTTP/1.") == std::string_view::npos) return false;
  sawRequest_ = true;
  if (isConnect) {
    // A CONNECT carries no body; any Content-Length in its head is ignored.
    sink(Event::Connect, nullptr, 0);
    pending_.erase(0, headEnd + 4);
    *progressed = true;
    return true;
  }
  long bodyLength = contentLength(head);
  // A POST without a valid Content-Length is refused outright.
  if (bodyLength < 0 || static_cast<size_t>(bodyLength) > MaxBody) return false;
  size_t total = headEnd + 4 + static_cast<size_t>(bodyLength);
  // Head complete but body short: nothing is consumed until the whole request is here.
  if (text.size() < total) return true;
  sawPost_ = true;
  // The body starts right after the blank line and is passed without the head.
  sink(Event::Post, pending_.data() + headEnd + 4, static_cast<size_t>(bodyLength));
  pending_.erase(0, total);
  *progressed = true;
  return true;
}
