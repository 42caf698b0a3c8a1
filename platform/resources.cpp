/*
 * Holds the module's registered resource table in an atomic pointer and answers lookups from it:
 * binary resources by a linear, case-insensitive scan, and strings by binary search on id. Until a
 * table is registered, every lookup misses. It also finds the running executable's path and folder
 * through /proc.
 */
#include "platform/resources.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "platform/resource_table.h"

namespace plat {
namespace {

std::atomic<const detail::ResourceTable*> moduleTable{nullptr};

}  // namespace

namespace detail {

// The release store pairs with the acquire loads in the lookups, so a thread that sees the pointer
// also sees the table behind it.
void registerModuleResources(const ResourceTable* table) { moduleTable.store(table, std::memory_order_release); }

}  // namespace detail

std::span<const uint8_t> findResource(const std::string& type, int id) {
  const auto* table = moduleTable.load(std::memory_order_acquire);
  if (!table) return {};
  // Few entries: a linear scan keeps the comparison case-insensitive.
  for (size_t i = 0; i < table->resourceCount; ++i) {
    const auto& entry = table->resources[i];
    if (entry.id == id && ::strcasecmp(entry.type, type.c_str()) == 0) return {entry.bytes, entry.size};
  }
  return {};
}

std::string loadString(UINT id, bool* found) {
  const auto* table = moduleTable.load(std::memory_order_acquire);
  // Cleared first, so every early return below reports a miss.
  if (found) *found = false;
  if (!table) return {};
  const auto* begin = table->strings;
  const auto* end = begin + table->stringCount;
  // Binary search is correct only because the strings are sorted by id.
  const auto* entry =
      std::lower_bound(begin, end, id, [](const detail::StringEntry& e, UINT wanted) { return e.id < wanted; });
  if (entry == end || entry->id != id) return {};
  if (found) *found = true;
  return std::string(entry->text, entry->length);
}

std::string modulePath() {
  std::string path(256, '\0');
  for (;;) {
    // readlink neither terminates the path nor reports truncation, so a result that fills the
    // buffer is retried with twice the space; only a shorter result is known to be whole.
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < path.size()) {
      path.resize(static_cast<size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string moduleDirectory() {
  std::string path = modulePath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // A file directly under the root keeps the slash: /saltrun gives /.
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace plat
