// Internal to the platform layer and to the sources the embedding tool
// (tools/embed) generates: the layout of a module's resource table. Each
// executable's generated source registers its table during static
// initialisation; findResource and loadString read it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::detail {

struct ResourceEntry {
  const char* type;  // upper case, e.g. "SKINDAT"
  int id;
  const unsigned char* bytes;
  size_t size;
};

struct StringEntry {
  unsigned id;
  const char* text;  // UTF-8
  size_t length;
};

struct ResourceTable {
  const ResourceEntry* resources;  // sorted by type, then id
  size_t resourceCount;
  const StringEntry* strings;      // sorted by id
  size_t stringCount;
};

// Makes `table` the module's resources; the last registration wins.
void registerModuleResources(const ResourceTable* table);

}  // namespace plat::detail
