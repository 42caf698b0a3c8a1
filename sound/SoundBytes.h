// The stored bytes of a sound source: a copy it owns (a loaded file, bytes
// handed to it, an image it built) or a module resource used in place, never
// copied or freed.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

class SoundBytes {
public:
  SoundBytes() = default;
  SoundBytes(const SoundBytes&) = delete;
  SoundBytes& operator=(const SoundBytes&) = delete;

  // Each replaces what was held; false (holding nothing) when there is nothing
  // to take or more than a DWORD can address.
  bool copy(const BYTE* bytes, DWORD length);
  bool readFile(const std::string& path);  // a handheld path (files.h)
  bool useResource(int id, const std::string& type);
  void adopt(std::vector<BYTE> bytes);

  // Forgets the bytes and gives back an owned copy's memory.
  void clear();

  const BYTE* data() const { return data_; }
  DWORD size() const { return size_; }
  bool empty() const { return data_ == nullptr; }
  bool isResource() const { return resource_; }

private:
  std::vector<BYTE> owned_;
  const BYTE* data_ = nullptr;  // into owned_, or the resource
  DWORD size_ = 0;
  bool resource_ = false;
};
