/*
 * Keeps fonts by name in an ordered map. try_emplace leaves a refused font in its parameter, which
 * deletes it on return.
 */
#include "graphics/PimFontTable.h"

bool PimFontTable::addFont(const std::string& name, std::unique_ptr<PimFont> font) {
  if (!font) return false;
  return fonts_.try_emplace(name, std::move(font)).second;
}

PimFont* PimFontTable::findFont(const std::string& name) const {
  auto found = fonts_.find(name);
  return found == fonts_.end() ? nullptr : found->second.get();
}
