// The help document's scanner, parser, layout, scrolling and painting.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/screens/HelpBox.h"
#include "game/screens/XmlScanner.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "platform/backend.h"
#include "tests/help/HelpStore.h"

namespace {

// A box whose text area is exactly (0, 0)-(width, height).
class HelpBoxTest : public ::testing::Test {
protected:
  void SetUp() override { plat::selectBackend(plat::Backend::Headless); }

  std::unique_ptr<HelpBox> load(const std::wstring& document, int32_t width = 180, int32_t height = 200) {
    auto box = std::make_unique<HelpBox>(11, 0, 0, width, height, 0);
    box->setBackground(store.get(), "NoSuchCard", 100);
    box->loadDocument(document.data(), document.size());
    return box;
  }
  static std::wstring page(const std::wstring& paragraphs) { return L"<Help> <Page> " + paragraphs + L" </Page> </Help>"; }
  static std::wstring text(int size, const std::wstring& content) {
    return L"<Text faceName=\"Arial\" size=\"" + std::to_wstring(size) + L"\">" + content + L"</Text>";
  }
  static std::wstring paragraph(const std::wstring& items, bool header = false) {
    return std::wstring(L"<Paragraph header=\"") + (header ? L"1" : L"0") + L"\"> " + items + L" </Paragraph>";
  }
  static int32_t textHeight(int size) {
    LOGFONTW font;
    font.lfHeight = size;
    std::copy_n(L"Arial", 6, font.lfFaceName);
    HFONT handle = plat::createFontIndirect(font);
    int32_t w = 0;
    int32_t h = 0;
    measureTextGdi(handle, L"x", 1, &w, &h);
    plat::deleteObject(handle);
    return h;
  }

  std::unique_ptr<PimSkinStore> store = helptest::pictureStore();
};

const char* kLong = "The reels turn and stop one after another; three of a kind on the line pay the amount shown.";
std::wstring longText() { return std::wstring(kLong, kLong + std::char_traits<char>::length(kLong)); }

TEST(XmlScannerTest, AttributeLookup) {
  struct Case {
    const wchar_t* attributes;
    const wchar_t* name;
    const wchar_t* value;
  } cases[] = {
      {L"faceName=\"Arial\" size=\"14\"", L"size", L"14"},
      {L"faceName=\"Arial\" size=\"14\"", L"faceName", L"Arial"},
      {L"width=\"22\" align = \"Left\"", L"align", L"Left"},
      // A plain substring search: the name inside an earlier value matches there.
      {L"faceName=\"size\" size=\"14\"", L"size", L" size="},
      {L"faceName=\"Arial\"", L"bold", L""},
      {L"Size=\"14\"", L"size", L""},
      {L"size=\"14", L"size", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XmlScanner::attribute(c.attributes, c.name), c.value) << c.attributes << " / " << c.name;
  }
}

TEST(XmlScannerTest, IntegersReadLikeWideToLong) {
  struct Case {
    const wchar_t* text;
    int32_t value;
  } cases[] = {{L"33.85", 33}, {L"  -7px", -7}, {L"+12", 12}, {L"", 0}, {L"abc", 0}, {L"\t1", 1},
               {L"99999999999", 2147483647}, {L"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(XmlScanner::toInteger(c.text), c.value) << c.text;
  }
}

TEST(XmlScannerTest, ElementsContentAndPosition) {
  XmlScanner scanner(L"<?xml version=\"1.0\"?> <!-- <Page> --> <Text size=\"1\">a<b</Text> <Img/> <Open>x");
  XmlScanner::Element element;
  ASSERT_TRUE(scanner.nextElement(&element));
  EXPECT_EQ(element.name, L"Text");
  EXPECT_EQ(element.attributes, L"size=\"1\"");
  EXPECT_EQ(element.content, L"a<b");
  ASSERT_TRUE(scanner.nextElement(&element));
  EXPECT_EQ(element.name, L"Img");
  EXPECT_TRUE(element.content.empty());
  // No closing tag: no element, and the scan of this span ends.
  EXPECT_FALSE(scanner.nextElement(&element));
}

TEST_F(HelpBoxTest, ParseStructure) {
  auto box = load(L"\xFEFF<Root any=\"thing\"> <page> <Paragraph> " + text(12, L"lost") +
                  L" </Paragraph> </page> <Page> " + paragraph(text(12, L"a") + L" <Img width=\"33.85\">Sym</Img>", true) +
                  L" " + paragraph(text(12, L"b")) + L" </Page> <Page> </Page> </Root>");
  // "page" in lower case is not a page, and its paragraph has no page to go to.
  ASSERT_EQ(box->getPageCount(), 2);
  const auto& first = *box->pages()[0];
  ASSERT_EQ(first.paragraphs.size(), 2u);
  EXPECT_EQ(first.paragraphs[0]->header, 1);
  ASSERT_EQ(first.paragraphs[0]->items.size(), 2u);
  auto* image = static_cast<HelpBox::ImageTag*>(first.paragraphs[0]->items[1].get());
  EXPECT_EQ(image->getKind(), 2);
  EXPECT_EQ(image->width, 33);
  EXPECT_EQ(image->align, L"Left");
  // The image keeps its picture's size whatever the width attribute says.
  // The picture comes after the text, so nothing starts at the final line
  // start and the paragraph stays one line.
  ASSERT_EQ(box->headerLines().size(), 1u);
  EXPECT_EQ(box->headerLines()[0]->ranges[1]->width, 22);
}

TEST_F(HelpBoxTest, DocumentsWithoutPagesOrNestingLoadEmpty) {
  for (const std::wstring& document :
       {std::wstring(L""), std::wstring(L"<Paragraph> <Text size=\"12\">x</Text> </Paragraph>"),
        std::wstring(L"<Help> <Text size=\"12\">x</Text> <Img>Sym</Img> </Help>")}) {
    auto box = load(document);
    EXPECT_EQ(box->getPageCount(), 0);
    EXPECT_TRUE(box->bodyLines().empty());
    EXPECT_FALSE(box->canScrollDown());
    EXPECT_EQ(box->nextPage(nullptr, false), -1);
    PimPainter painter(240, 320);
    EXPECT_EQ(box->paint(&painter), 1u);
  }
}

TEST_F(HelpBoxTest, MixedSizesShareOneBottomAlignedLine) {
  auto box = load(page(paragraph(text(10, L"small ") + text(14, L"Large"))));
  ASSERT_EQ(box->bodyLines().size(), 1u);
  const HelpBox::Line& line = *box->bodyLines()[0];
  ASSERT_EQ(line.ranges.size(), 2u);
  EXPECT_EQ(line.tallImage, -1);
  EXPECT_EQ(line.height, textHeight(14));
  EXPECT_LT(line.ranges[0]->height, line.height);

  // Drawn: the small piece's ink sits in the lower part of the line.
  PimPainter painter(240, 320);
  painter.fillRect(0, 0, 239, 319, 0xFFFFFF, 0xFFFFFF, 100);
  box->paint(&painter);
  auto topInk = [&](int32_t left, int32_t right) {
    for (int32_t y = 0; y < line.height; ++y) {
      for (int32_t x = left; x < right; ++x) {
        if (painter.canvas().row(y)[3 * x] < 128) return y;
      }
    }
    return -1;
  };
  const int32_t smallTop = topInk(line.ranges[0]->x, line.ranges[0]->x + line.ranges[0]->width);
  const int32_t largeTop = topInk(line.ranges[1]->x, line.ranges[1]->x + line.ranges[1]->width);
  ASSERT_GE(smallTop, 0);
  ASSERT_GE(largeTop, 0);
  EXPECT_GE(smallTop, line.height - line.ranges[0]->height);
  EXPECT_LT(largeTop, smallTop);
}

TEST_F(HelpBoxTest, LeftImageIndentsItsParagraphOnly) {
  auto box = load(page(paragraph(L"<Img align = \"Left\">Sym</Img> " + text(12, longText())) + L" " +
                       paragraph(text(12, longText()))));
  const auto& lines = box->bodyLines();
  ASSERT_GE(lines.size(), 4u);
  // First line: the picture at 0, the text at its right edge.
  EXPECT_EQ(lines[0]->ranges[0]->getKind(), 2);
  EXPECT_EQ(lines[0]->ranges[0]->x, 0);
  EXPECT_EQ(lines[0]->ranges[1]->x, 22);
  size_t at = 1;
  for (; at < lines.size() && lines[at]->ranges[0]->x != 0; ++at) {
    EXPECT_EQ(lines[at]->ranges[0]->x, 25) << "line " << at;
  }
  ASSERT_GT(at, 1u);
  ASSERT_LT(at, lines.size());  // the next paragraph starts at 0 again
  for (const auto& line : lines) {
    for (const auto& range : line->ranges) {
      EXPECT_LT(range->x + range->width, 180);
    }
  }
}

TEST_F(HelpBoxTest, RightImageNarrowsItsParagraph) {
  auto box = load(page(paragraph(L"<Img align=\"Right\">Sym</Img> " + text(12, longText()))));
  const auto& lines = box->bodyLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0]->ranges[0]->x, 180 - 22 - 3);
  int32_t widest = 0;
  for (const auto& line : lines) {
    for (const auto& range : line->ranges) {
      if (range->getKind() == 1) {
        EXPECT_LT(range->x + range->width, 155);
        widest = std::max(widest, range->x + range->width);
      }
    }
  }
  EXPECT_GT(widest, 120);  // the text does use the narrowed width
}

TEST_F(HelpBoxTest, TallImageTopAlignsItsLine) {
  auto box = load(page(paragraph(text(12, L"a ") + L"<Img align=\"Center\">Tall</Img> " + text(12, L"b"))));
  ASSERT_EQ(box->bodyLines().size(), 1u);
  const HelpBox::Line& line = *box->bodyLines()[0];
  EXPECT_EQ(line.tallImage, 1);
  EXPECT_EQ(line.height, textHeight(12));  // the image does not make the line taller
}

TEST_F(HelpBoxTest, BlankParagraphIsOneLineOfItsFont) {
  auto box = load(page(paragraph(text(16, L" "))));
  ASSERT_EQ(box->bodyLines().size(), 1u);
  EXPECT_EQ(box->bodyLines()[0]->height, textHeight(16));
}

TEST_F(HelpBoxTest, LayoutThatCannotPlaceTextStillEnds) {
  struct Case {
    const char* what;
    std::wstring items;
  } cases[] = {
      {"word wider than the line", text(14, L"Averyveryverylongwordthatcannotfitonanysinglelineofthebox end")},
      {"no room beside a left picture", L"<Img align=\"Left\">Wide</Img> " + text(12, L"beside")},
      {"no room left of a right picture", L"<Img align=\"Right\">Wide</Img> " + text(12, L"beside")},
      {"unknown align", L"<Img align=\"Middle\">Sym</Img> " + text(12, longText())},
      {"centred wrapping text", L"<Text size=\"12\" align=\"Center\">" + longText() + L"</Text>"},
  };
  for (const Case& c : cases) {
    auto box = load(page(paragraph(c.items)), 120, 200);
    PimPainter painter(240, 320);
    box->paint(&painter);
    for (const auto& line : box->bodyLines()) {
      for (const auto& range : line->ranges) {
        if (range->getKind() == 1) {
          EXPECT_FALSE(range->text.empty()) << c.what;
        }
      }
    }
  }
  // The wide word is cut into pieces that each fit.
  auto box = load(page(paragraph(text(14, L"Averyveryverylongwordthatcannotfitonanysinglelineofthebox"))), 120, 200);
  ASSERT_GE(box->bodyLines().size(), 2u);
  std::wstring joined;
  for (const auto& line : box->bodyLines()) {
    for (const auto& range : line->ranges) {
      EXPECT_LT(range->x + range->width, 120);
      joined += range->text;
    }
  }
  EXPECT_EQ(joined, L"Averyveryverylongwordthatcannotfitonanysinglelineofthebox");
  // An unknown align is laid out as "Left", the default.
  box = load(page(paragraph(L"<Img align=\"Middle\">Sym</Img> " + text(12, longText()))), 180, 200);
  EXPECT_EQ(box->bodyLines()[1]->ranges[0]->x, 25);
}

TEST_F(HelpBoxTest, HeaderStaysWhileBodyScrolls) {
  std::wstring body;
  for (int i = 0; i < 30; ++i) {
    body += paragraph(text(12, L"Line " + std::to_wstring(i))) + L" ";
  }
  auto box = load(page(paragraph(text(16, L"Header"), true) + L" " + body), 180, 120);
  // The cut before the first piece leaves an empty line of height 0 first.
  ASSERT_EQ(box->headerLines().size(), 2u);
  EXPECT_TRUE(box->headerLines()[0]->ranges.empty());
  EXPECT_EQ(box->headerHeight(), textHeight(16));
  ASSERT_TRUE(box->canScrollDown());
  EXPECT_FALSE(box->canScrollUp());

  PimPainter before(240, 320);
  before.fillRect(0, 0, 239, 319, 0xFFFFFF, 0xFFFFFF, 100);
  box->paint(&before);
  ASSERT_TRUE(box->scrollDown(nullptr, false));
  EXPECT_EQ(box->firstLine(), 1);
  PimPainter after(240, 320);
  after.fillRect(0, 0, 239, 319, 0xFFFFFF, 0xFFFFFF, 100);
  box->paint(&after);
  auto band = [](PimPainter& painter, int32_t top, int32_t bottom) {
    std::string bytes;
    for (int32_t y = top; y < bottom; ++y) {
      bytes.append(reinterpret_cast<const char*>(painter.canvas().row(y)), 3 * 240);
    }
    return bytes;
  };
  const int32_t header = box->headerHeight();
  EXPECT_EQ(band(before, 0, header), band(after, 0, header));
  EXPECT_NE(band(before, header, 120), band(after, header, 120));
  // Only whole lines are drawn: nothing below the last line that fits.
  const int32_t line = box->bodyLines()[0]->height;
  const int32_t shown = (120 - header) / line;
  EXPECT_EQ(band(after, header + shown * line, 130), std::string(3 * 240 * (130 - header - shown * line), '\xFF'));

  while (box->scrollDown(nullptr, false)) {
  }
  EXPECT_EQ(box->findFirstHidden(), static_cast<int32_t>(box->bodyLines().size()) - 1);
  EXPECT_TRUE(box->scrollUp(nullptr, false));
}

TEST_F(HelpBoxTest, OnlyTheLastLineHiddenCannotScroll) {
  std::wstring body;
  for (int i = 0; i < 6; ++i) {
    body += paragraph(text(12, L"Line " + std::to_wstring(i))) + L" ";
  }
  const int32_t line = textHeight(12);
  // Five of six lines fit: the hidden one is the last.
  auto box = load(page(body), 180, 5 * line + line / 2);
  EXPECT_EQ(box->findFirstHidden(), 5);
  EXPECT_FALSE(box->canScrollDown());
  EXPECT_FALSE(box->scrollDown(nullptr, false));
  // Four fit: two hidden, one step down.
  box = load(page(body), 180, 4 * line + line / 2);
  EXPECT_TRUE(box->canScrollDown());
  EXPECT_TRUE(box->scrollDown(nullptr, false));
  EXPECT_FALSE(box->canScrollDown());
}

TEST_F(HelpBoxTest, PageTurnsStartAtTheTopAndStopAtTheEnds) {
  std::wstring body;
  for (int i = 0; i < 30; ++i) {
    body += paragraph(text(12, L"Line")) + L" ";
  }
  const std::wstring document = L"<Help> <Page> " + body + L" </Page> <Page> " + body + L" </Page> </Help>";
  auto box = load(document, 180, 100);
  EXPECT_EQ(box->previousPage(nullptr, false), 0);
  ASSERT_TRUE(box->scrollDown(nullptr, false));
  EXPECT_EQ(box->nextPage(nullptr, false), 1);
  EXPECT_EQ(box->firstLine(), 0);
  EXPECT_EQ(box->nextPage(nullptr, false), 1);
  EXPECT_EQ(box->previousPage(nullptr, false), 0);
  EXPECT_EQ(box->firstLine(), 0);
}

}  // namespace
