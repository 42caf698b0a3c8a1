#include "transport/TraceRedactor.h"

#include <algorithm>

#include "net/Markers.h"
#include "net/NetNumber.h"

using namespace netmark;

namespace {

// A type text longer than this is not waited for: it is judged as it stands.
constexpr size_t kMaxTypeText = 32;

// How many bytes at the end of `text` (from `from`) could begin `marker`.
size_t cutMarker(std::string_view text, size_t from, std::string_view marker) {
  size_t longest = std::min(marker.size() - 1, text.size() - from);
  for (size_t keep = longest; keep > 0; --keep) {
    if (text.substr(text.size() - keep) == marker.substr(0, keep)) return keep;
  }
  return 0;
}

// Where `marker` starts between `from` and `limit` (npos for the end), or
// npos: a search that stops at the next marker already found, so that a read
// of many short packets is looked through once, not once per packet.
size_t findBefore(std::string_view text, std::string_view marker, size_t from, size_t limit) {
  return text.substr(0, limit).find(marker, from);
}

}  // namespace

std::string TraceRedactor::Pass(std::string_view text) {
  std::string stream = pending;
  stream.append(text);
  pending.clear();
  std::string_view s = stream;
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (mode == Mode::LoginFields || mode == Mode::HeaderSession) {
      std::string_view end = mode == Mode::LoginFields ? std::string_view(BodyEnd) : std::string_view(HeaderEnd);
      size_t at = s.find(end, i);
      if (at == std::string_view::npos) {
        // The fields are dropped; only a possible cut end marker is kept.
        pending = s.substr(s.size() - cutMarker(s, i, end));
        return out;
      }
      mode = Mode::Text;
      i = at;  // the end marker itself is traced
      continue;
    }
    if (mode == Mode::HeaderNumber) {
      // A header traces its type and number and drops the session after
      // them, the player's credential. A header that ends, or a body that
      // starts, before the number's field end leaves the rest to the text's
      // rules.
      size_t field = s.find(FieldEnd, i);
      if (findBefore(s, HeaderEnd, i, field) != std::string_view::npos ||
          findBefore(s, BodyStart, i, field) != std::string_view::npos) {
        mode = Mode::Text;
        continue;
      }
      if (field == std::string_view::npos) {
        size_t keep =
            std::max({cutMarker(s, i, FieldEnd), cutMarker(s, i, HeaderEnd), cutMarker(s, i, BodyStart)});
        out.append(s.substr(i, s.size() - keep - i));
        pending = s.substr(s.size() - keep);
        return out;
      }
      size_t after = field + netmark::length(FieldEnd);
      out.append(s.substr(i, after - i));
      i = after;
      mode = Mode::HeaderSession;
      continue;
    }
    size_t header = s.find(HeaderStart, i);
    size_t body = findBefore(s, BodyStart, i, header);
    if (header != std::string_view::npos && body == std::string_view::npos) {
      size_t after = header + netmark::length(HeaderStart);
      out.append(s.substr(i, after - i));
      i = after;
      mode = Mode::HeaderNumber;
      continue;
    }
    size_t start = body;
    if (start == std::string_view::npos) {
      size_t keep = std::max(cutMarker(s, i, BodyStart), cutMarker(s, i, HeaderStart));
      out.append(s.substr(i, s.size() - keep - i));
      pending = s.substr(s.size() - keep);
      return out;
    }
    // The type is read as the parser reads it: up to the next "<".
    size_t typeStart = start + netmark::length(BodyStart);
    size_t typeEnd = s.find('<', typeStart);
    if (typeEnd == std::string_view::npos) {
      if (s.size() - typeStart < kMaxTypeText) {
        out.append(s.substr(i, start - i));
        pending = s.substr(start);
        return out;
      }
      typeEnd = s.size();
    }
    out.append(s.substr(i, typeEnd - i));
    i = typeEnd;
    if (netnum::readInt(s.data() + typeStart, typeEnd - typeStart) == 1) mode = Mode::LoginFields;
  }
  return out;
}

std::string TraceRedactor::Flush() {
  std::string rest = mode == Mode::LoginFields || mode == Mode::HeaderSession ? std::string() : pending;
  Reset();
  return rest;
}

void TraceRedactor::Reset() {
  pending.clear();
  mode = Mode::Text;
}

std::string TraceRedactor::Redact(std::string_view text) {
  TraceRedactor redactor;
  std::string out = redactor.Pass(text);
  return out + redactor.Flush();
}
