// PimFontTable: the application's bitmap fonts by name, owned by the table.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "graphics/PimFont.h"

class PimFontTable {
 public:
  // Stores the font under a new name and returns true. A name already taken
  // keeps its first font; the refused one is deleted and false is returned.
  bool addFont(const std::string& name, std::unique_ptr<PimFont> font);
  // The font of that name, or null.
  PimFont* findFont(const std::string& name) const;
  size_t size() const { return fonts_.size(); }

 private:
  std::map<std::string, std::unique_ptr<PimFont>> fonts_;
};
