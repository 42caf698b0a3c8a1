// HelpBox: the help screen's text box. It reads the help document (pages of
// paragraphs of text and image items) with its own small parser, lays out
// one page at a time into lines (word wrap, a GDI font per text item, images
// floating at the left or right of their paragraph) and draws the lines that
// fit. Header lines stay at the top; body lines scroll beneath them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi_text.h"
#include "ui/PimComponentGroup.h"

class PimSkinStore;
class PimBitmap;
class PimPainter;

class HelpBox : public PimComponentGroup {
public:
  // ---- The document ----
  struct XmlTag {
    virtual ~XmlTag() = default;
    virtual int getKind() const { return 1; }
    std::wstring text;
    std::wstring align = L"Left";
  };
  struct TextTag : XmlTag {
    int getKind() const override { return 1; }
    std::wstring faceName;
    int32_t size = 0;
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    int32_t color = 0;
  };
  struct ImageTag : XmlTag {
    int getKind() const override { return 2; }
    int32_t top = 0;
    int32_t left = 0;
    int32_t width = 0;
    int32_t height = 0;
  };
  struct Paragraph {
    std::vector<std::unique_ptr<XmlTag>> items;
    uint8_t header = 0;
  };
  struct Page {
    std::vector<std::unique_ptr<Paragraph>> paragraphs;
  };

  // ---- The layout of the current page ----
  struct Range {
    virtual ~Range() = default;
    virtual void draw(PimPainter*, int32_t /*x0*/, int32_t /*y*/, const RECT& /*area*/) {}
    virtual int getKind() const { return 1; }
    std::wstring text;
    std::wstring align = L"Left";
    int32_t x = 0;
    int32_t height = 0;
    int32_t width = 0;
  };
  struct TextRange : Range {
    void draw(PimPainter* painter, int32_t x0, int32_t y, const RECT& area) override;
    int getKind() const override { return 1; }
    HFONT font = nullptr;  // shared by the ranges of one text item; owned by the box
    COLORREF color = 0;
  };
  struct ImageRange : Range {
    void draw(PimPainter* painter, int32_t x0, int32_t y, const RECT& area) override;
    int getKind() const override { return 2; }
    PimSkinStore* store = nullptr;
  };
  struct Line {
    int32_t height = 0;
    int32_t tallImage = -1;
    std::vector<std::unique_ptr<Range>> ranges;
  };

  HelpBox(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t margin);
  ~HelpBox() override;
  HelpBox(const HelpBox&) = delete;
  HelpBox& operator=(const HelpBox&) = delete;

  // The box's card, also the store the document's pictures come from.
  void setBackground(PimSkinStore* store, const char* entry, int32_t opacity);
  // Replaces the document with `text` and lays out its first page.
  void loadDocument(const wchar_t* text, size_t length);

  int32_t nextPage(PimPainter* painter, bool repaint);
  int32_t previousPage(PimPainter* painter, bool repaint);
  bool scrollDown(PimPainter* painter, bool repaint);
  bool scrollUp(PimPainter* painter, bool repaint);
  bool canScrollUp() const { return firstLine_ > 0; }
  bool canScrollDown() const;
  int32_t getPageCount() const { return static_cast<int32_t>(pages_.size()); }
  int32_t getCurrentPage() const { return currentPage_; }

  uint32_t paint(PimPainter* painter) override;

  // For tests and measurements.
  const std::vector<std::unique_ptr<Page>>& pages() const { return pages_; }
  const std::vector<std::unique_ptr<Line>>& bodyLines() const { return bodyLines_; }
  const std::vector<std::unique_ptr<Line>>& headerLines() const { return headerLines_; }
  int32_t headerHeight() const { return headerHeight_; }
  int32_t firstLine() const { return firstLine_; }
  RECT textArea() const { return RECT{textLeft_, textTop_, textRight_, textBottom_}; }
  // The index of the first body line that does not fit whole below the
  // headers (the line count when all fit).
  int32_t findFirstHidden() const;

  // Deeper nesting than this is not read (keeps the parse off the stack's end).
  static constexpr int kMaxDepth = 32;
  // Font sizes are held to this many pixels either way.
  static constexpr int32_t kMaxFontSize = 256;

private:
  struct FontDeleter {
    void operator()(PlatGdiFont* font) const { plat::deleteObject(font); }
  };
  using FontHandle = std::unique_ptr<PlatGdiFont, FontDeleter>;
  struct PageFont {
    LOGFONTW logFont;
    FontHandle handle;
  };

  // The page's font for that look, created on first use.
  HFONT fontFor(const LOGFONTW& logFont);
  void parse(std::wstring_view span, int depth);
  void handleElement(std::wstring_view name, std::wstring_view attributes, std::wstring_view content);
  Paragraph* lastParagraph();
  void clearLayout();
  void layoutPage(int32_t index, int32_t width);
  void layoutParagraph(const Paragraph& paragraph, int32_t width);
  void layoutText(const TextTag& item, int32_t rightLimit, int32_t lineStart,
                  std::vector<std::unique_ptr<Range>>& ranges);
  void layoutImage(const ImageTag& item, int32_t& rightLimit, int32_t& lineStart,
                   std::vector<std::unique_ptr<Range>>& ranges);
  void closeLine(std::unique_ptr<Line> line, bool header);
  void drawLine(PimPainter* painter, const Line& line, int32_t x0, int32_t y);
  int32_t textWidth() const { return textRight_ - textLeft_; }

  std::vector<std::unique_ptr<Page>> pages_;
  std::vector<std::unique_ptr<Line>> bodyLines_;
  std::vector<std::unique_ptr<Line>> headerLines_;
  std::vector<PageFont> fonts_;
  int32_t textLeft_;
  int32_t textTop_;
  int32_t textRight_;
  int32_t textBottom_;
  int32_t headerHeight_ = 0;
  int32_t currentPage_ = 0;
  int32_t firstLine_ = 0;
  PimSkinStore* store_ = nullptr;
  PimBitmap* background_ = nullptr;
  COLORREF backgroundKey_ = 0xFFFFFFFF;
  int32_t backgroundOpacity_ = 100;
};
