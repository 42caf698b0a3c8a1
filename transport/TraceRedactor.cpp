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

}  // namespace

std::string TraceRedactor::Pass(std::string_view text) {
  std::string stream = pending;
  stream.append(text);
  pending.clear();
  std::string_view s = stream;
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (inLogin) {
      size_t end = s.find(BodyEnd, i);
      if (end == std::string_view::npos) {
        // The fields are dropped; only a possible cut end marker is kept.
        pending = s.substr(s.size() - cutMarker(s, i, BodyEnd));
        return out;
      }
      inLogin = false;
      i = end;  // the end marker itself is traced
      continue;
    }
    size_t start = s.find(BodyStart, i);
    if (start == std::string_view::npos) {
      size_t keep = cutMarker(s, i, BodyStart);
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
    if (netnum::readInt(s.data() + typeStart, typeEnd - typeStart) == 1) inLogin = true;
  }
  return out;
}

std::string TraceRedactor::Flush() {
  std::string rest = inLogin ? std::string() : pending;
  Reset();
  return rest;
}

void TraceRedactor::Reset() {
  pending.clear();
  inLogin = false;
}

std::string TraceRedactor::Redact(std::string_view text) {
  TraceRedactor redactor;
  std::string out = redactor.Pass(text);
  return out + redactor.Flush();
}
