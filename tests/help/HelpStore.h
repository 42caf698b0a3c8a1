// A small skin store for the help box: plain pictures of known sizes.
#pragma once

#include <memory>
#include <vector>

#include "graphics/PimSkinStore.h"
#include "tests/support/SkinContainerBytes.h"

namespace helptest {

// "Sym" 22 x 22, "Button" 44 x 32, "Tall" 10 x 60, "Wide" 200 x 8.
inline std::unique_ptr<PimSkinStore> pictureStore() {
  struct Picture {
    const char* name;
    uint32_t width;
    uint32_t height;
  };
  const Picture pictures[] = {{"Button", 44, 32}, {"Sym", 22, 22}, {"Tall", 10, 60}, {"Wide", 200, 8}};
  std::vector<skintest::RawEntry> entries;
  std::vector<skintest::RawBlock> blocks;
  for (const Picture& picture : pictures) {
    skintest::RawBlock block;
    block.format = 30;
    block.width = picture.width;
    block.height = picture.height;
    block.data.assign(static_cast<size_t>(picture.width) * picture.height * 2, 0x10);
    blocks.push_back(block);
    skintest::RawEntry entry;
    entry.name = picture.name;
    entry.block = blocks.size() - 1;
    entries.push_back(entry);
  }
  auto store = std::make_unique<PimSkinStore>();
  store->load(skintest::buildContainer(entries, blocks));
  return store;
}

}  // namespace helptest
