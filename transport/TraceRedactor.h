// Takes the credentials out of traced connection text: every login message
// and login reply body (type 1) is traced without its fields, so
// "<g44>1<p>…</p>…</g44>" reads "<g44>1</g44>", and every packet header
// without the session after its number, so "<h44>2<p>7</p><p>…</p></h44>"
// reads "<h44>2<p>7</p></h44>"; everything else passes as it is. It keeps
// state between calls, so a login body or a session cut across reads stays
// hidden: text that may be the start of a cut marker is held back until the
// next call.
#pragma once

#include <string>
#include <string_view>

class TraceRedactor {
public:
  // The traceable part of the next piece of the stream.
  std::string Pass(std::string_view text);
  // What is held back at the end of the stream (never a login field).
  std::string Flush();
  // Starts a new stream.
  void Reset();

  // One whole text, such as a write.
  static std::string Redact(std::string_view text);

private:
  enum class Mode { Text, LoginFields, HeaderNumber, HeaderSession };
  std::string pending;
  Mode mode = Mode::Text;
};
