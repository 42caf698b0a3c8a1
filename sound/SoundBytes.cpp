/*
 * Loaders for SoundBytes: each first calls clear(), so any failure leaves it holding nothing, and
 * owned bytes pass through adopt, which keeps data_ pointing into owned_.
 */
#include "sound/SoundBytes.h"

#include "platform/resources.h"
#include "sound/SoundData.h"

bool SoundBytes::copy(const BYTE* bytes, DWORD length) {
  clear();
  if (!bytes) return false;
  adopt(std::vector<BYTE>(bytes, bytes + length));
  return true;
}

bool SoundBytes::readFile(const std::string& path) {
  clear();
  std::vector<BYTE> bytes;
  // A file longer than a DWORD can count is refused rather than truncated.
  if (!sound_data::readWholeFile(path, bytes) || bytes.size() > 0xFFFFFFFFu) return false;
  adopt(std::move(bytes));
  return true;
}

bool SoundBytes::useResource(int id, const std::string& type) {
  clear();
  auto resource = plat::findResource(type, id);
  if (resource.empty() || resource.size() > 0xFFFFFFFFu) return false;
  // The resource bytes are pointed at in place; resource_ marks them as not owned.
  data_ = resource.data();
  size_ = static_cast<DWORD>(resource.size());
  resource_ = true;
  return true;
}

void SoundBytes::adopt(std::vector<BYTE> bytes) {
  owned_ = std::move(bytes);
  data_ = owned_.data();
  size_ = static_cast<DWORD>(owned_.size());
  resource_ = false;
}

void SoundBytes::clear() {
  owned_.clear();
  owned_.shrink_to_fit();
  data_ = nullptr;
  size_ = 0;
  resource_ = false;
}
