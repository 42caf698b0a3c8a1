// The earlier clients' trace file, "TransportDbg.txt" in the cache folder:
// one line per trace text, "NetClient >> " + the local date and time + the
// text + CR LF. Shared by the client's threads.
#pragma once

#include <ctime>
#include <mutex>
#include <string>

class TraceFile {
public:
  static constexpr size_t MaxText = 2500;  // characters of a text kept
  static constexpr size_t MaxLine = 3000;  // bytes of a line written

  // The file in the cache folder of the current SALTRUN_HOME or XDG setting.
  TraceFile();
  explicit TraceFile(std::string path);

  // Writes one line; with `newFile` the file starts again with it, otherwise
  // it is appended (and the file made when missing). A file that cannot be
  // written loses the line, never the client.
  void Write(const char* text, bool newFile);
  const std::string& Path() const { return path_; }

  // The line for `text` at the local time `when`, CR LF included.
  static std::string Line(const char* text, const std::tm& when);

private:
  std::mutex lock_;
  std::string path_;
};
