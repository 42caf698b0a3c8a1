// The parts of the bare-body framing that need no socket: the receive cache
// of bodies, the trace's redaction of login fields, and the trace file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TemporaryHome.h"
#include "transport/BodyCache.h"
#include "transport/TraceFile.h"
#include "transport/TraceRedactor.h"

namespace {

// Feeds `stream` in reads of `step` bytes (0: all at once) and returns the
// bodies handed out.
std::vector<std::string> bodiesOf(BodyCache& cache, const std::string& stream, size_t step = 0) {
  std::vector<std::string> bodies;
  // A step of 0 stands for one read of the whole stream; the stream's size keeps the step above
  // zero, and an empty stream gets 1, so `at += step` always advances.
  if (step == 0) step = stream.size() ? stream.size() : 1;
  for (size_t at = 0; at < stream.size(); at += step) {
    // The last read can be shorter: a 10-byte stream in steps of 3 is fed as 3, 3, 3 and 1 bytes.
    size_t length = std::min(step, stream.size() - at);
    cache.Feed(stream.data() + at, static_cast<uint32_t>(length),
               [&](const char* body, uint32_t size) { bodies.emplace_back(body, size); });
  }
  return bodies;
}

TEST(BodyCache, HandsOutEveryCompleteBodyWhateverTheCutOfTheReads) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> bodies;
    std::string left;  // what waits in the cache afterwards
  } cases[] = {
      {"two bodies", "<g44>20<p>1</p></g44><g44>9<p>2</p></g44>", {"<g44>20<p>1</p></g44>", "<g44>9<p>2</p></g44>"}, ""},
      {"an HTTP answer around a body",
       "HTTP/1.1 200 OK\r\nContent-Length: 21\r\n\r\n<g44>20<p>1</p></g44>",
       {"<g44>20<p>1</p></g44>"},
       ""},
      {"the last start before the end wins", "<g44>junk<g44>7<p>0</p></g44>", {"<g44>7<p>0</p></g44>"}, ""},
      {"an end without a start is dropped", "noise</g44><g44>12</g44>", {"<g44>12</g44>"}, ""},
      {"a body not yet ended waits", "<g44>1<p>abc</p>", {}, "<g44>1<p>abc</p>"},
      {"text without a body waits", "hello", {}, "hello"},
      {"packet markers are only text", "<b44><g44>2</g44></b44>", {"<g44>2</g44>"}, "</b44>"},
  };
  // Every case is fed whole and in reads of 1, 3 and 7 bytes, and the bodies and the leftover size
  // must be the same each time, so the cache's state must carry over across reads.
  for (const Case& c : cases) {
    for (size_t step : {size_t{0}, size_t{1}, size_t{3}, size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(step));
      BodyCache cache;
      EXPECT_EQ(bodiesOf(cache, c.stream, step), c.bodies);
      EXPECT_EQ(cache.Size(), c.left.size());
    }
  }
}

TEST(BodyCache, StaysBoundedAndRecoversAfterAFlood) {
  BodyCache cache;
  // A peer that never sends a body cannot fill memory, and the cache still
  // finds the next body afterwards, also one whose start came with the flood.
  std::string flood(3 * BodyCache::Capacity, 'x');
  // A flood of three capacities in reads of 2500 bytes yields no body and must never hold more
  // than Capacity.
  EXPECT_TRUE(bodiesOf(cache, flood, 2500).empty());
  EXPECT_LE(cache.Size(), BodyCache::Capacity);
  // The flood ends with the first bytes of a start, "<g4", which the cache must keep past the
  // bound for the next read to complete it.
  EXPECT_EQ(bodiesOf(cache, flood + "<g4"), std::vector<std::string>{});
  EXPECT_LE(cache.Size(), BodyCache::Capacity);
  EXPECT_EQ(bodiesOf(cache, "4>20<p>x</p></g44>"), std::vector<std::string>{"<g44>20<p>x</p></g44>"});
  EXPECT_EQ(cache.Size(), 0u);

  // A body longer than the cache is lost, not the connection.
  std::string huge = "<g44>9<p>" + std::string(2 * BodyCache::Capacity, 'A') + "</p></g44>";
  // A body of twice the capacity is lost, yet the next complete body is still handed out.
  EXPECT_TRUE(bodiesOf(cache, huge, 1000).empty());
  EXPECT_EQ(bodiesOf(cache, "<g44>20</g44>"), std::vector<std::string>{"<g44>20</g44>"});

  // Clear drops a started body, so a later end whose start came before the Clear yields nothing.
  cache.Feed("<g44>1", 6, [](const char*, uint32_t) {});
  cache.Clear();
  EXPECT_EQ(bodiesOf(cache, "<p>x</p></g44>"), std::vector<std::string>{});
}

// The secrets of one login exchange: what the client sends (Base64) and what
// the reply carries.
const char kUser[] = "dXNlci1hbGljZQ==";
const char kPassword[] = "c2WfmlL5LWhagmV=";
// And the session a header carries, which re-attaches to the player's game.
const char kSession[] = "f00dfacecafebeefdeadbeef13572468";

// Each case is fed in reads of every size from 1 up to the whole stream. The secrets must be cut
// from each piece as it comes, and the pieces plus Flush must equal what Redact makes of the whole
// stream at once.
TEST(TraceRedactor, LoginFieldsAndSessionsNeverPassWhateverTheCutOfTheReads) {
  struct Case {
    const char* name;
    std::string stream;
    std::string traced;
  } cases[] = {
      {"a login message", std::string("<g44>1<p>") + kUser + "</p><p>" + kPassword + "</p><p>M</p></g44>",
       "<g44>1</g44>"},
      {"a login reply over POST",
       std::string("HTTP/1.1 200 OK\r\n\r\n<g44>1<p>1</p><p>") + kUser + "</p><p>id</p></g44><g44>20<p>0</p></g44>",
       "HTTP/1.1 200 OK\r\n\r\n<g44>1</g44><g44>20<p>0</p></g44>"},
      {"a type written as the parser reads it", std::string("<g44> +01<p>") + kPassword + "</p></g44>",
       "<g44> +01</g44>"},
      {"other types pass", "<g44>12<p>Keep-Alive</p></g44><g44>10<p>1</p></g44>",
       "<g44>12<p>Keep-Alive</p></g44><g44>10<p>1</p></g44>"},
      {"a login cut off by the end of the stream", std::string("<g44>9<p>x</p></g44><g44>1<p>") + kUser, "<g44>9<p>x</p></g44><g44>1"},
      {"packet markers around a login", std::string("<b44><h44>1<p>0</p></h44><g44>1<p>") + kUser + "</p></g44></b44>",
       "<b44><h44>1<p>0</p></h44><g44>1</g44></b44>"},
      {"the session in a header",
       std::string("<b44><h44>2<p>7</p><p>") + kSession + "</p></h44><g44>9<p>x</p></g44></b44>",
       "<b44><h44>2<p>7</p></h44><g44>9<p>x</p></g44></b44>"},
      {"an attach with its session and a login body",
       std::string("<b44><h44>1<p>0</p><p>") + kSession + "</p></h44><g44>1<p>" + kUser + "</p></g44></b44>",
       "<b44><h44>1<p>0</p></h44><g44>1</g44></b44>"},
      {"a header without fields", "<b44><h44>3</h44></b44>", "<b44><h44>3</h44></b44>"},
      {"a login body inside a header that never closed", std::string("<h44>2<g44>1<p>") + kPassword + "</p></g44>",
       "<h44>2<g44>1</g44>"},
      {"a session cut off by the end of the stream", std::string("<b44><h44>5<p>1</p><p>") + kSession,
       "<b44><h44>5<p>1</p>"},
  };
  for (const Case& c : cases) {
    for (size_t step = 1; step <= c.stream.size(); ++step) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(step));
      TraceRedactor redactor;
      std::string traced;
      for (size_t at = 0; at < c.stream.size(); at += step) {
        // Pass may return less than it was given, and Flush returns whatever it still holds at the
        // end; in the cut-off cases that held text holds the secret, and none of it appears in the
        // result.
        std::string piece = redactor.Pass(std::string_view(c.stream).substr(at, step));
        // No traced piece holds even four characters of a secret.
        for (std::string secret : {kUser, kPassword, kSession}) {
          // Every four-character window is checked: a 16-character secret has 13 windows, starting
          // at 0 through 12.
          for (size_t from = 0; from + 4 <= secret.size(); ++from)
            ASSERT_EQ(piece.find(secret.substr(from, 4)), std::string::npos) << "traced: " << piece;
        }
        traced += piece;
      }
      traced += redactor.Flush();
      EXPECT_EQ(traced, c.traced);
    }
    // The one-shot Redact must agree with the piecewise result for every cut.
    EXPECT_EQ(TraceRedactor::Redact(c.stream), c.traced);
  }
}

// A line is "NetClient >> ", the day, month and year, the time, two spaces, the text and CRLF;
// `tm_mon` 0 is printed as 01.
TEST(TraceFile, LinesCarryTheDateAndStartOrAppendTheFile) {
  std::tm when{};
  when.tm_mday = 3;
  when.tm_mon = 0;
  when.tm_year = 2026 - 1900;
  when.tm_hour = 4;
  when.tm_min = 5;
  when.tm_sec = 6;
  EXPECT_EQ(TraceFile::Line("Socket shutdown", when), "NetClient >> 03/01/2026 04:05:06  Socket shutdown\r\n");
  // Texts are cut at 2500 characters.
  std::string longText(4000, 'x');
  // A 4000-character text keeps 2500 characters, so the line is the prefix plus 2500 plus 2 for
  // CRLF.
  EXPECT_EQ(TraceFile::Line(longText.c_str(), when).size(), std::string("NetClient >> 03/01/2026 04:05:06  ").size() + 2500 + 2);

  // The expected path is built from the temporary home's path, under its cache directory.
  saltrun_testing::TemporaryHome home;
  TraceFile file;
  EXPECT_EQ(std::filesystem::path(file.Path()), home.path() / "cache" / "TransportDbg.txt");
  auto content = [&] {
    // Binary mode keeps the CRLF endings unchanged for the checks.
    std::ifstream in(file.Path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // Writes with false append to the file, so both lines must be present, in order.
  file.Write("first", false);  // a missing file is made
  file.Write("second", false);
  std::string both = content();
  EXPECT_NE(both.find("first\r\nNetClient >> "), std::string::npos) << both;
  EXPECT_NE(both.find("  second\r\n"), std::string::npos) << both;
  // A write with true starts the file afresh, so the earlier lines are gone.
  file.Write("VERSION", true);
  std::string fresh = content();
  EXPECT_EQ(fresh.find("first"), std::string::npos) << fresh;
  // A rfind at position 0 checks that the file starts with the prefix.
  EXPECT_EQ(fresh.rfind("NetClient >> ", 0), 0u);
  // The last 9 characters are "VERSION" and CRLF, so the text is the file's final line.
  EXPECT_EQ(fresh.substr(fresh.size() - 9), "VERSION\r\n");
}

}  // namespace
