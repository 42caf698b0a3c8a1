/*
 * Shows a paged help document in a box. loadDocument scans the text's elements into pages of
 * paragraphs holding text and image items, layoutPage wraps one page into header and body lines of
 * positioned ranges, and paint draws a background card, the header lines, and the body lines from
 * firstLine_. Parsed pages stay until the next load, while lines and fonts are rebuilt at each
 * page turn. setBackground should run before loadDocument, since image items take their size
 * through store_ when laid out.
 */
#include "game/screens/HelpBox.h"

#include <algorithm>

#include "game/screens/XmlScanner.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "graphics/PimSkinStore.h"
#include "ui/AppImage.h"

namespace {

// A flag is set only when its value converts to exactly 1; any other number leaves it clear.
bool readsAsOne(std::wstring_view value) { return XmlScanner::toInteger(value) == 1; }

std::string narrow(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace

// Range x is relative to the text area's left edge x0, and the text is centred inside the range's
// own width.
void HelpBox::TextRange::draw(PimPainter* painter, int32_t x0, int32_t y, const RECT&) {
  painter->drawTextGdi(text, RECT{x0 + x, y, x0 + x + width, y + height}, DT_CENTER, font, color, 100, 0xFFFFFF, 0);
}

// The image is looked up by name at every paint, so a range with no store or no such image draws
// nothing. The key starts at 0xFFFFFFFF before the store is asked for the entry's key.
void HelpBox::ImageRange::draw(PimPainter* painter, int32_t x0, int32_t y, const RECT&) {
  if (!store) {
    return;
  }
  const std::string name = narrow(text);
  PimBitmap* image = store->getImage(name);
  if (!image) {
    return;
  }
  COLORREF key = 0xFFFFFFFF;
  store->getColorKey(name, key);
  painter->drawImage(x0 + x, y, width, height, image, 0, 0, key, 100, 1);
}

// The text area is the box inset by margin on each side, and bounds are inclusive. Example: x 10,
// width 200 and margin 8 give bounds 10..209 and text 18..202.
HelpBox::HelpBox(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t margin)
    : PimComponentGroup(id, nullptr, nullptr),
      textLeft_(x + margin),
      textTop_(y + margin),
      textRight_(x + width - margin),
      textBottom_(y + height - margin) {
  setBounds(RECT{x, y, x + width - 1, y + height - 1});
}

HelpBox::~HelpBox() { clearLayout(); }

// Remembers the store for later image layout and adds component 1, an image card sized to the
// picture, or 0 x 0 when the store or entry is missing. The picture, key and opacity are also kept
// for paint.
void HelpBox::setBackground(PimSkinStore* store, const char* entry, int32_t opacity) {
  store_ = store;
  PimBitmap* image = store ? store->getImage(entry) : nullptr;
  COLORREF key = 0xFFFFFFFF;
  if (store) {
    store->getColorKey(entry, key);
  }
  auto* card = new AppImage(2, 0, 0, image ? image->width() : 0, image ? image->height() : 0, image, nullptr);
  card->setColourKey(key);
  card->setOpacity(opacity);
  addComponent(1, card);
  background_ = image;
  backgroundKey_ = key;
  backgroundOpacity_ = opacity;
}

// ---- Parse ------------------------------------------------------------------

void HelpBox::loadDocument(const wchar_t* text, size_t length) {
  // Drops the old layout, pages and scroll position before parsing, so a second load starts clean.
  clearLayout();
  pages_.clear();
  firstLine_ = 0;
  if (text && length > 0) {
    parse(std::wstring_view(text, length), 0);
  }
  currentPage_ = 0;
  layoutPage(0, textWidth());
}

void HelpBox::parse(std::wstring_view span, int depth) {
  XmlScanner scanner(span);
  XmlScanner::Element element;
  // Each element is handled before its content is parsed, so a Page exists before its Paragraphs
  // are met, and a Paragraph before its items. Example: for <Help><Page><Paragraph>, Help is found
  // at depth 0, Page at 1 and Paragraph at 2.
  while (scanner.position() < span.size() && scanner.nextElement(&element)) {
    handleElement(element.name, element.attributes, element.content);
    // Elements inside elements of other names (the root among them) are
    // found by parsing the content on its own.
    if (depth + 1 < kMaxDepth && !element.content.empty()) {
      parse(element.content, depth + 1);
    }
  }
}

// Text and Img items attach to the latest paragraph of the latest page. When either is missing
// this returns null and the item is dropped.
HelpBox::Paragraph* HelpBox::lastParagraph() {
  if (pages_.empty() || pages_.back()->paragraphs.empty()) {
    return nullptr;
  }
  return pages_.back()->paragraphs.back().get();
}

// Elements of any other name, the root among them, are ignored here.
void HelpBox::handleElement(std::wstring_view name, std::wstring_view attributes, std::wstring_view content) {
  if (name == L"Page") {
    pages_.push_back(std::make_unique<Page>());
  } else if (name == L"Paragraph") {
    if (pages_.empty()) {
      return;  // a paragraph belongs to a page
    }
    auto paragraph = std::make_unique<Paragraph>();
    paragraph->header = readsAsOne(XmlScanner::attribute(attributes, L"header")) ? 1 : 0;
    pages_.back()->paragraphs.push_back(std::move(paragraph));
  } else if (name == L"Text") {
    Paragraph* paragraph = lastParagraph();
    if (!paragraph) {
      return;
    }
    auto item = std::make_unique<TextTag>();
    item->faceName = XmlScanner::attribute(attributes, L"faceName");
    item->size = XmlScanner::toInteger(XmlScanner::attribute(attributes, L"size"));
    item->bold = readsAsOne(XmlScanner::attribute(attributes, L"bold")) ? 1 : 0;
    item->italic = readsAsOne(XmlScanner::attribute(attributes, L"italic")) ? 1 : 0;
    item->underline = readsAsOne(XmlScanner::attribute(attributes, L"underline")) ? 1 : 0;
    item->color = XmlScanner::toInteger(XmlScanner::attribute(attributes, L"color"));
    std::wstring_view align = XmlScanner::attribute(attributes, L"align");
    if (!align.empty()) {
      item->align = align;
    }
    item->text = content;
    paragraph->items.push_back(std::move(item));
  } else if (name == L"Img") {
    Paragraph* paragraph = lastParagraph();
    if (!paragraph) {
      return;
    }
    auto item = std::make_unique<ImageTag>();
    item->top = XmlScanner::toInteger(XmlScanner::attribute(attributes, L"top"));
    item->left = XmlScanner::toInteger(XmlScanner::attribute(attributes, L"left"));
    item->width = XmlScanner::toInteger(XmlScanner::attribute(attributes, L"width"));
    item->height = XmlScanner::toInteger(XmlScanner::attribute(attributes, L"height"));
    std::wstring_view align = XmlScanner::attribute(attributes, L"align");
    if (!align.empty()) {
      item->align = align;
    }
    item->text = content;
    paragraph->items.push_back(std::move(item));
  }
}

// ---- Layout -----------------------------------------------------------------

void HelpBox::clearLayout() {
  // Lines and fonts are dropped together, since text ranges hold HFONT values taken from fonts_.
  headerLines_.clear();
  bodyLines_.clear();
  fonts_.clear();
  headerHeight_ = 0;
}

void HelpBox::layoutPage(int32_t index, int32_t width) {
  clearLayout();
  if (index < 0 || index >= getPageCount()) {
    return;
  }
  for (const auto& paragraph : pages_[static_cast<size_t>(index)]->paragraphs) {
    layoutParagraph(*paragraph, width);
  }
}

void HelpBox::layoutParagraph(const Paragraph& paragraph, int32_t width) {
  int32_t lineStart = 0;
  // rightLimit and lineStart last for one paragraph. A Right image lowers rightLimit and a Left
  // image raises lineStart for every later item of that paragraph.
  int32_t rightLimit = width;
  std::vector<std::unique_ptr<Range>> ranges;
  for (const auto& item : paragraph.items) {
    if (item->getKind() == 1) {
      layoutText(static_cast<const TextTag&>(*item), rightLimit, lineStart, ranges);
    } else {
      layoutImage(static_cast<const ImageTag&>(*item), rightLimit, lineStart, ranges);
    }
  }

  // A new line starts wherever a range begins at lineStart. The first such range closes the
  // still-empty first line, which closeLine drops for a body paragraph but keeps, with height 0,
  // for a header one. Example with lineStart 0: ranges at x 0, 120 and 0 give lines [0, 120] and
  // [0].
  auto line = std::make_unique<Line>();
  for (auto& range : ranges) {
    if (range->x == lineStart) {
      closeLine(std::move(line), paragraph.header != 0);
      line = std::make_unique<Line>();
    }
    line->ranges.push_back(std::move(range));
  }
  closeLine(std::move(line), paragraph.header != 0);
}

void HelpBox::closeLine(std::unique_ptr<Line> line, bool header) {
  int32_t height = 0;
  // Height is the tallest text range, and an image taller than the height so far is recorded in
  // tallImage instead. Example: an image of 40 then text of 16 gives tallImage 0 and height 16;
  // text of 16 then an image of 10 records no image.
  for (size_t i = 0; i < line->ranges.size(); ++i) {
    const Range& range = *line->ranges[i];
    if (range.height > height) {
      if (range.getKind() == 2) {
        line->tallImage = static_cast<int32_t>(i);
      } else {
        height = range.height;
      }
    }
  }
  line->height = height;
  // Every header line adds to headerHeight_, which places the body below the header. Empty body
  // lines are not kept.
  if (header) {
    headerHeight_ += height;
    headerLines_.push_back(std::move(line));
  } else if (!line->ranges.empty()) {
    bodyLines_.push_back(std::move(line));
  }
}

HFONT HelpBox::fontFor(const LOGFONTW& logFont) {
  // Text items of one look share a font: creating one is the costly part of
  // a page turn.
  for (const PageFont& known : fonts_) {
    const LOGFONTW& other = known.logFont;
    // Only height, weight, italic, underline and face name are compared. The returned handle stays
    // owned by fonts_ until clearLayout.
    if (other.lfHeight == logFont.lfHeight && other.lfWeight == logFont.lfWeight &&
        other.lfItalic == logFont.lfItalic && other.lfUnderline == logFont.lfUnderline &&
        std::wstring_view(other.lfFaceName) == std::wstring_view(logFont.lfFaceName)) {
      return known.handle.get();
    }
  }
  fonts_.push_back(PageFont{logFont, FontHandle(plat::createFontIndirect(logFont))});
  return fonts_.back().handle.get();
}

void HelpBox::layoutText(const TextTag& item, int32_t rightLimit, int32_t lineStart,
                         std::vector<std::unique_ptr<Range>>& ranges) {
  LOGFONTW logFont;
  logFont.lfHeight = std::clamp(item.size, -kMaxFontSize, kMaxFontSize);
  logFont.lfWidth = 0;
  logFont.lfWeight = item.bold ? FW_BOLD : FW_NORMAL;
  logFont.lfItalic = item.italic;
  logFont.lfUnderline = item.underline;
  logFont.lfStrikeOut = 0;
  logFont.lfCharSet = DEFAULT_CHARSET;
  // Face names are cut to LF_FACESIZE - 1 characters so the terminator always fits.
  const size_t faceLength = std::min<size_t>(item.faceName.size(), LF_FACESIZE - 1);
  std::copy_n(item.faceName.begin(), faceLength, logFont.lfFaceName);
  logFont.lfFaceName[faceLength] = L'\0';
  HFONT font = fontFor(logFont);

  std::wstring_view rest = item.text;
  int32_t prevX = lineStart;
  int32_t prevWidth = 0;
  // Text continues right after the paragraph's last range, so items of different looks can share a
  // line.
  if (!ranges.empty()) {
    prevX = ranges.back()->x;
    prevWidth = ranges.back()->width;
  }
  auto measure = [&](size_t count, int32_t* w, int32_t* h) {
    *w = 0;
    *h = 0;
    measureTextGdi(font, rest.data(), static_cast<int32_t>(count), w, h);
  };

  while (!rest.empty()) {
    int32_t x = prevX + prevWidth;
    // Once x reaches rightLimit, the text wraps back to lineStart, which starts a new line.
    if (x >= rightLimit) {
      if (lineStart >= rightLimit) {
        return;  // no room beside the paragraph's images: the rest is not placed
      }
      prevX = lineStart;
      prevWidth = 0;
      continue;
    }

    size_t taken = 0;
    int32_t w = 0;
    int32_t h = 0;
    // Greedy word wrap: each pass tries the text up to and including the next space, and keeps it
    // while x plus its width stays under rightLimit. Example at 10 pixels a character, with x 0
    // and rightLimit 100: "ab cd ef" tries 3, 6 and 8 characters, 30, 60 and 80 wide, and takes
    // all 8.
    for (;;) {
      const size_t space = rest.find(L' ', taken);
      const size_t candidate = space == std::wstring_view::npos ? rest.size() : space + 1;
      int32_t cw = 0;
      int32_t ch = 0;
      measure(candidate, &cw, &ch);
      if (taken >= rest.size()) {
        taken = rest.size();
        w = cw;
        h = ch;
        break;
      }
      if (x + cw < rightLimit) {
        taken = candidate;
        w = cw;
        h = ch;
        if (taken >= rest.size()) {
          break;
        }
        continue;
      }
      break;
    }

    // Nothing fitted. Away from the line start, the word is first retried on a new line.
    if (taken == 0) {
      if (x > lineStart) {
        prevX = lineStart;
        prevWidth = 0;
        continue;
      }
      // A word wider than the whole line: it is cut between characters,
      // at least one character to a line.
      int32_t fit = 0;
      plat::TextExtent extent{0, 0};
      const size_t space = rest.find(L' ');
      const size_t word = space == std::wstring_view::npos ? rest.size() : space + 1;
      plat::getTextExtentExPoint(font, rest.data(), static_cast<int32_t>(word), rightLimit - x - 1, &fit, nullptr,
                                 &extent);
      // The lower bound of 1 makes rest shrink on every pass, so the loop ends even when not one
      // character fits.
      taken = static_cast<size_t>(std::clamp<int32_t>(fit, 1, static_cast<int32_t>(word)));
      measure(taken, &w, &h);
    }

    auto range = std::make_unique<TextRange>();
    range->text = rest.substr(0, taken);
    rest.remove_prefix(taken);
    range->align = item.align;
    range->color = static_cast<COLORREF>(item.color);
    range->font = font;
    range->height = h;
    range->width = w;
    // Centred text sits midway between prevX and rightLimit. Example: prevX 0, width 40 and
    // rightLimit 200 give x 80.
    range->x = item.align == L"Center" ? (prevX - w + rightLimit) / 2 : x;
    prevX = range->x;
    prevWidth = range->width;
    ranges.push_back(std::move(range));
  }
}

// Example: rightLimit 300 and a Right image 50 wide make rightLimit 247 and place the image there.
// A missing image measures 0 x 0, so a Right one still takes 3 pixels.
void HelpBox::layoutImage(const ImageTag& item, int32_t& rightLimit, int32_t& lineStart,
                          std::vector<std::unique_ptr<Range>>& ranges) {
  auto range = std::make_unique<ImageRange>();
  range->text = item.text;
  range->align = item.align;
  range->store = store_;
  PimBitmap* image = store_ ? store_->getImage(narrow(item.text)) : nullptr;
  range->width = image ? image->width() : 0;
  range->height = image ? image->height() : 0;
  if (item.align == L"Right") {
    rightLimit = rightLimit - range->width - 3;
    range->x = rightLimit;
  } else if (item.align == L"Center") {
    range->x = (rightLimit - range->width) / 2;
  } else {
    // "Left", and any align this layout does not know: "Left" is the default.
    range->x = 0;
    lineStart = range->width + 3;
  }
  ranges.push_back(std::move(range));
}

// ---- Paging and scrolling -----------------------------------------------------

int32_t HelpBox::nextPage(PimPainter* painter, bool repaint) {
  // On the last page nothing is laid out again and the last index is returned. painter is used
  // only when repaint is set.
  if (currentPage_ + 1 > getPageCount() - 1) {
    return getPageCount() - 1;
  }
  clearLayout();
  firstLine_ = 0;
  ++currentPage_;
  layoutPage(currentPage_, textWidth());
  if (repaint) {
    paint(painter);
  }
  return currentPage_;
}

int32_t HelpBox::previousPage(PimPainter* painter, bool repaint) {
  if (currentPage_ < 1) {
    return 0;
  }
  clearLayout();
  firstLine_ = 0;
  --currentPage_;
  layoutPage(currentPage_, textWidth());
  if (repaint) {
    paint(painter);
  }
  return currentPage_;
}

bool HelpBox::scrollDown(PimPainter* painter, bool repaint) {
  if (!canScrollDown()) {
    return false;
  }
  ++firstLine_;
  if (repaint) {
    paint(painter);
  }
  return true;
}

bool HelpBox::scrollUp(PimPainter* painter, bool repaint) {
  if (firstLine_ < 1) {
    return false;
  }
  --firstLine_;
  if (repaint) {
    paint(painter);
  }
  return true;
}

int32_t HelpBox::findFirstHidden() const {
  const auto count = static_cast<int32_t>(bodyLines_.size());
  int32_t y = textTop_ + headerHeight_;
  int32_t i = firstLine_;
  while (i < count) {
    const int32_t height = bodyLines_[static_cast<size_t>(i)]->height;
    if (y > textBottom_ - height) {
      break;
    }
    y += height;
    ++i;
  }
  return i;
}

// Example with 5 body lines: a first hidden line of 3 allows scrolling, and 4 does not.
bool HelpBox::canScrollDown() const { return findFirstHidden() < static_cast<int32_t>(bodyLines_.size()) - 1; }

// ---- Painting -----------------------------------------------------------------

void HelpBox::drawLine(PimPainter* painter, const Line& line, int32_t x0, int32_t y) {
  const RECT area = textArea();
  for (const auto& range : line.ranges) {
    // Ranges are bottom-aligned to the line height only when tallImage is -1; otherwise every
    // range is drawn at the line's top.
    const int32_t dy = line.tallImage == -1 ? line.height - range->height : 0;
    range->draw(painter, x0, y + dy, area);
  }
}

uint32_t HelpBox::paint(PimPainter* painter) {
  if (!painter) {
    return 0;
  }
  painter->beginUpdate(nullptr, nullptr);
  // The card goes under the lines: the screen behind it is too dark to read
  // black text on.
  if (background_) {
    POINT at{};
    getScreenPos(&at);
    painter->drawImage(at.x, at.y, background_->width(), background_->height(), background_, 0, 0, backgroundKey_,
                       backgroundOpacity_, 1);
  }
  int32_t y = textTop_;
  if (y <= textBottom_) {
    for (const auto& line : headerLines_) {
      drawLine(painter, *line, textLeft_, y);
      y += line->height;
      // A header line is drawn before the fit test, so the last one drawn may cross textBottom_.
      // Body lines below are drawn only when whole.
      if (y > textBottom_) {
        break;
      }
    }
  }
  y = textTop_ + headerHeight_;
  const auto count = static_cast<int32_t>(bodyLines_.size());
  for (int32_t i = firstLine_; i < count; ++i) {
    const Line& line = *bodyLines_[static_cast<size_t>(i)];
    if (y > textBottom_ - line.height) {
      break;
    }
    drawLine(painter, line, textLeft_, y);
    y += line.height;
  }
  painter->endUpdate(nullptr);
  return 1;
}
