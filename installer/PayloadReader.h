// Reads an update package's payload, a gzip-compressed tar, and hands its
// entries one at a time to a sink. Everything that could reach outside the
// folder the payload is unpacked into is refused before the sink sees it:
// absolute names, ".." steps, entries below a link or a file of the same
// payload, a name given twice, links that are absolute or hold a ".." step,
// hard links, devices, pipes and sockets. Modes keep only the permission
// bits 0755; set-id and sticky bits are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct PayloadEntry {
  enum class Kind { Directory, File, Link };
  Kind kind = Kind::File;
  // Relative, normalised: no leading "./", no empty or "." components.
  std::string path;
  unsigned mode = 0644;
  std::string linkTarget;  // Link: relative, without ".." steps
  uint64_t size = 0;       // File: the number of bytes that follow
};

// Where the entries go. Any false stops the reading with an error.
class PayloadSink {
public:
  virtual ~PayloadSink() = default;
  virtual bool directory(const PayloadEntry& entry) = 0;
  virtual bool link(const PayloadEntry& entry) = 0;
  // A file: begin, then its bytes in pieces, then end.
  virtual bool beginFile(const PayloadEntry& entry) = 0;
  virtual bool fileData(const void* bytes, size_t length) = 0;
  virtual bool endFile() = 0;
};

struct PayloadLimits {
  uint64_t maxTotalBytes = uint64_t{1} << 30;  // unpacked file bytes
  size_t maxEntries = 10000;
  size_t maxPathBytes = 1024;
};

// Reads the whole payload into `sink`. False with a reason in `error` when
// the payload is malformed, refused or too large, or the sink failed; the
// sink may then hold a part of it.
// `progress`, when given, learns the share of the payload read so far (0..1).
bool readPayload(std::string_view payload, PayloadSink& sink, std::string* error,
                 const PayloadLimits& limits = {}, const std::function<void(double)>& progress = {});

// The normalised form of an entry's name, or empty when the name is refused
// (absolute, a ".." step, empty, or only "." steps).
std::string normalisePayloadPath(std::string_view name);
