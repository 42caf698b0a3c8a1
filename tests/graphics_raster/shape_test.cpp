// Fills, colour adjustment, lines, frames and ellipses on both formats.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "RasterReference.h"
#include "graphics/PimRaster.h"

namespace {

// An inclusive rectangle. The values may be reversed, negative or extreme.
struct Rect {
  int left, top, right, bottom;
};

// Against the 13x11 test bitmap, the rectangles cover the whole bitmap, an inner box, one reaching
// the corner, partly negative, partly and wholly beyond, reversed, a single column, and the full
// int range.
const Rect kRects[] = {
    {0, 0, 12, 10},   {3, 2, 7, 8},     {5, 4, 12, 10},  {-4, -3, 2, 1},
    {9, 7, 30, 40},   {20, 20, 30, 30}, {4, 4, 3, 3},    {6, 0, 6, 10},
    {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
};

std::string describe(const Rect& r, int bytes) {
  return "rect (" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ") " + std::to_string(bytes * 8) + "-bit";
}

// The test applies perPixel to every pixel of r cut to 0..12 by 0..10 on a copy, runs the
// primitive on the original, and requires the two to match. This is done for both 2- and 3-byte
// formats. A reversed rectangle gives empty loops, so nothing may change.
template <typename Primitive, typename PerPixel>
void checkPerPixel(uint32_t seed, Primitive primitive, PerPixel perPixel) {
  std::mt19937 random(seed);
  for (int bytes : {2, 3}) {
    for (const Rect& r : kRects) {
      auto actual = reference::randomBitmap(random, 13, 11, bytes);
      auto expected = reference::copyOf(*actual);
      for (int y = std::max(r.top, 0); y <= std::min(r.bottom, 10); ++y) {
        for (int x = std::max(r.left, 0); x <= std::min(r.right, 12); ++x) {
          perPixel(*expected, x, y);
        }
      }
      primitive(*actual, r);
      EXPECT_EQ(reference::firstDifference(*actual, *expected), -1) << describe(r, bytes);
    }
  }
}

TEST(ShapeTest, FillSetsEveryPixelOfTheRectangle) {
  checkPerPixel(
      1, [](PimBitmap& b, const Rect& r) { pimFill(b, r.left, r.top, r.right, r.bottom, 0x12, 0x87, 0xFE); },
      [](PimBitmap& b, int x, int y) { reference::write(b, x, y, {0x12, 0x87, 0xFE}); });
}

TEST(ShapeTest, BlendFillWeighsByPercent) {
  for (int percent : {0, 1, 50, 99, 100}) {
    SCOPED_TRACE(percent);
    checkPerPixel(
        2, [&](PimBitmap& b, const Rect& r) { pimFillBlend(b, r.left, r.top, r.right, r.bottom, 250, 7, 128, percent); },
        [&](PimBitmap& b, int x, int y) {
          // Integer division truncates. At 50 percent over a red of 100, red becomes (250*50 +
          // 100*50)/100 = 175.
          reference::Rgb d = reference::read(b, x, y);
          reference::write(b, x, y,
                           {(250 * percent + d.red * (100 - percent)) / 100, (7 * percent + d.green * (100 - percent)) / 100,
                            (128 * percent + d.blue * (100 - percent)) / 100});
        });
  }
}

TEST(ShapeTest, ColourAdjustSaturatesEachChannel) {
  const int deltas[][3] = {{10, -10, 0}, {300, -300, 1}, {-8, 0, 0}, {INT_MAX, INT_MIN, 0}};
  for (const auto& delta : deltas) {
    SCOPED_TRACE(delta[0]);
    checkPerPixel(
        3,
        [&](PimBitmap& b, const Rect& r) {
          pimAdjustColor(b, r.left, r.top, r.right, r.bottom, delta[0], delta[1], delta[2]);
        },
        [&](PimBitmap& b, int x, int y) {
          reference::Rgb d = reference::read(b, x, y);
          // The sum is taken in int64, so deltas of INT_MAX or INT_MIN saturate instead of
          // overflowing the reference.
          auto add = [](int c, int dc) { return static_cast<int>(std::clamp<int64_t>(int64_t{c} + dc, 0, 255)); };
          reference::write(b, x, y, {add(d.red, delta[0]), add(d.green, delta[1]), add(d.blue, delta[2])});
        });
  }
}

// In RGB565, white stays 0xFFFF after +10 because every channel saturates. Red 255-8 = 247 is
// stored as 247>>3 = 30, which gives 0xF7FF.
TEST(ShapeTest, ColourAdjustOfWhiteRgb565) {
  auto bitmap = PimBitmap::createHeap(2, 1, 2);
  bitmap->setPixelRaw(0, 0, 0xFFFF);
  bitmap->setPixelRaw(1, 0, 0xFFFF);
  pimAdjustColor(*bitmap, 0, 0, 0, 0, 10, 10, 10);
  pimAdjustColor(*bitmap, 1, 0, 1, 0, -8, 0, 0);
  EXPECT_EQ(reference::word(*bitmap, 0, 0), 0xFFFF);
  EXPECT_EQ(reference::word(*bitmap, 1, 0), 0xF7FF);
}

// Pixels of `bitmap` that differ from `before`.
std::set<std::pair<int, int>> changed(const PimBitmap& bitmap, const PimBitmap& before) {
  std::set<std::pair<int, int>> points;
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      const size_t at = (static_cast<size_t>(y) * bitmap.width() + x) * bitmap.bytesPerPixel();
      if (!std::equal(bitmap.pixels() + at, bitmap.pixels() + at + bitmap.bytesPerPixel(), before.pixels() + at)) {
        points.insert({x, y});
      }
    }
  }
  return points;
}

// Starts from all-zero pixels, so changes are easy to see.
std::unique_ptr<PimBitmap> blank(int width, int height, int bytes) {
  auto bitmap = PimBitmap::createHeap(width, height, bytes);
  std::fill(bitmap->pixels(), bitmap->pixels() + bitmap->byteSize(), 0);
  return bitmap;
}

// The stepping yields 12 points for 11 columns because column 0 comes twice. The bitmap still
// changes only at x = 0..10 on row 0.
TEST(ShapeTest, ThinLineFromZeroToTenVisitsColumnZeroTwice) {
  auto points = reference::linePoints(0, 0, 10, 0);
  ASSERT_EQ(points.size(), 12u);
  EXPECT_EQ(points[0], points[1]);
  auto bitmap = blank(16, 3, 3);
  auto before = reference::copyOf(*bitmap);
  pimDrawLine(*bitmap, 0, 0, 10, 0, 255, 255, 255);
  std::set<std::pair<int, int>> expected;
  for (int x = 0; x <= 10; ++x) expected.insert({x, 0});
  EXPECT_EQ(changed(*bitmap, *before), expected);
}

struct Line {
  int x1, y1, x2, y2, pen;
};

TEST(ShapeTest, LinesFollowTheSteppingPenSquaresCutToTheBitmap) {
  // Thick pens paint a pen-by-pen square extending right and down from each stepped point. Pen 0
  // paints nothing, so its expected set stays empty. The two lines built from INT_MIN and INT_MAX
  // are too long to step here.
  const Line lines[] = {
      {0, 0, 12, 10, 1},   {12, 0, 0, 10, 1},  {3, 9, 3, 1, 1},     {-5, -5, 20, 17, 1}, {2, 2, 2, 2, 1},
      {4, 3, 3, 2, 1},     {0, 5, 12, 5, 3},   {10, 10, -2, 0, 2},  {11, 9, 30, 30, 4},  {-100, 5, 100, 6, 1},
      {INT_MIN / 2, 0, INT_MAX / 2, 10, 1},   {5, INT_MAX - 2, 5, INT_MIN + 2, 2},    {1, 1, 6, 6, 0},
  };
  for (const Line& line : lines) {
    for (int bytes : {2, 3}) {
      auto bitmap = blank(13, 11, bytes);
      auto before = reference::copyOf(*bitmap);
      std::set<std::pair<int, int>> expected;
      // Below a span of 1000 the reference is stepped point by point. Longer lines are only
      // required to change at least one pixel.
      if (std::abs(int64_t{line.x2} - line.x1) < 1000 && std::abs(int64_t{line.y2} - line.y1) < 1000) {
        for (auto [x, y] : reference::linePoints(line.x1, line.y1, line.x2, line.y2)) {
          for (int dy = 0; dy < line.pen; ++dy) {
            for (int dx = 0; dx < line.pen; ++dx) {
              if (x + dx >= 0 && x + dx < 13 && y + dy >= 0 && y + dy < 11) expected.insert({x + dx, y + dy});
            }
          }
        }
      } else {  // too long to step in a test: the line still covers the bitmap's rows inside
        expected = changed(*bitmap, *before);
      }
      if (line.pen == 1) pimDrawLine(*bitmap, line.x1, line.y1, line.x2, line.y2, 0xFF, 0xFF, 0xFF);
      else pimDrawThickLine(*bitmap, line.pen, line.x1, line.y1, line.x2, line.y2, 0xFF, 0xFF, 0xFF);
      auto actual = changed(*bitmap, *before);
      if (std::abs(int64_t{line.x2} - line.x1) < 1000 && std::abs(int64_t{line.y2} - line.y1) < 1000) {
        EXPECT_EQ(actual, expected) << line.x1 << "," << line.y1 << " - " << line.x2 << "," << line.y2 << " pen "
                                    << line.pen << " " << bytes * 8 << "-bit";
      } else {
        EXPECT_FALSE(actual.empty()) << line.x1 << "," << line.y1 << " - " << line.x2 << "," << line.y2;
      }
    }
  }
}

TEST(ShapeTest, LongLineSkipsPointsOutsideButKeepsTheOnesInside) {
  // A line stepping 100000 points, of which the ones inside must be exactly
  // those of the stepping.
  auto bitmap = blank(13, 11, 3);
  auto before = reference::copyOf(*bitmap);
  // This 100000-point line must touch exactly the stepped points that fall inside the 13x11
  // bitmap.
  pimDrawLine(*bitmap, -50000, 3, 49999, 9, 255, 255, 255);
  std::set<std::pair<int, int>> expected;
  for (auto [x, y] : reference::linePoints(-50000, 3, 49999, 9)) {
    if (x >= 0 && x < 13 && y >= 0 && y < 11) expected.insert({x, y});
  }
  EXPECT_EQ(changed(*bitmap, *before), expected);
}

TEST(ShapeTest, FrameOutlinesTheRectangleCutToTheBitmap) {
  for (const Rect& r : kRects) {
    for (int bytes : {2, 3}) {
      auto bitmap = blank(13, 11, bytes);
      auto before = reference::copyOf(*bitmap);
      pimDrawFrame(*bitmap, r.left, r.top, r.right, r.bottom, 200, 100, 50);
      std::set<std::pair<int, int>> expected;
      for (int y = std::max(r.top, 0); y <= std::min(r.bottom, 10); ++y) {
        for (int x = std::max(r.left, 0); x <= std::min(r.right, 12); ++x) {
          // Edges are tested against the uncut rectangle, so edges lying off the bitmap draw
          // nothing. For {-4,-3,2,1}, only column 2 and row 1 within 0..2 by 0..1 are drawn.
          // pimDrawFrame differs here from the painter's fillRect, which outlines the clipped
          // rectangle.
          if (x == r.left || x == r.right || y == r.top || y == r.bottom) expected.insert({x, y});
        }
      }
      EXPECT_EQ(changed(*bitmap, *before), expected) << describe(r, bytes);
    }
  }
}

TEST(ShapeTest, FilledFrameFillsInsideAndOutlinesInBorderColour) {
  auto bitmap = blank(6, 5, 3);
  // The first colour is expected on the outline and the second inside.
  ASSERT_TRUE(pimDrawFilledFrame(*bitmap, 0, 0, 5, 4, RGB(255, 0, 0), RGB(0, 0, 255)));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool edge = x == 0 || x == 5 || y == 0 || y == 4;
      EXPECT_EQ(bitmap->pixel(x, y), edge ? RGB(255, 0, 0) : RGB(0, 0, 255)) << x << "," << y;
    }
  }
}

TEST(ShapeTest, EllipseIsSymmetricTouchesItsAxesAndStaysInItsBox) {
  const Rect boxes[] = {{0, 0, 12, 10}, {2, 1, 10, 9}, {0, 0, 0, 0}, {3, 5, 9, 5}, {6, 0, 6, 10}, {1, 2, 11, 3}};
  for (const Rect& r : boxes) {
    auto bitmap = blank(13, 11, 3);
    auto before = reference::copyOf(*bitmap);
    pimDrawEllipse(*bitmap, r.left, r.top, r.right, r.bottom, 255, 255, 255);
    // a and b are the integer halves of the box. For box {1,2,11,3}, a = 5 and b = 1, so the
    // centre is (6,3).
    const int a = (r.right - r.left + 1) / 2, b = (r.bottom - r.top + 1) / 2;
    const int cx = r.left + a, cy = r.top + b;
    auto points = changed(*bitmap, *before);
    SCOPED_TRACE(describe(r, 3));
    // A right or bottom tip falling past the bitmap is excused.
    EXPECT_TRUE(points.count({cx + a, cy}) || cx + a > 12);
    EXPECT_TRUE(points.count({cx - a, cy}));
    EXPECT_TRUE(points.count({cx, cy - b}));
    EXPECT_TRUE(points.count({cx, cy + b}) || cy + b > 10);
    for (auto [x, y] : points) {
      EXPECT_GE(x, cx - a);
      EXPECT_LE(x, cx + a);
      EXPECT_GE(y, cy - b);
      EXPECT_LE(y, cy + b);
      // A mirror point is checked only when it lies inside the bitmap.
      if (cx + (cx - x) <= 12) {
        EXPECT_TRUE(points.count({2 * cx - x, y})) << x << "," << y;
      }
      if (cy + (cy - y) <= 10) {
        EXPECT_TRUE(points.count({x, 2 * cy - y})) << x << "," << y;
      }
    }
    // The outline is connected: every point has a neighbour (8-connectivity).
    for (auto [x, y] : points) {
      // Box {0,0,0,0} draws a single point, which has no neighbour to find.
      if (points.size() == 1) break;
      bool neighbour = false;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx || dy) && points.count({x + dx, y + dy})) neighbour = true;
        }
      }
      EXPECT_TRUE(neighbour) << x << "," << y;
    }
  }
}

// The ellipse's stepping, point by point: semi-axes a and b (integer
// halves of the box), the midpoint method from (0, b) with four symmetric
// points per step; the first region runs exactly a^2 / sqrt(a^2 + b^2) steps
// (integer part), each advancing x and stepping y down unless the midpoint
// lies inside; the second walks the remaining rows down to the centre line,
// each stepping y down and advancing x unless the midpoint lies outside (a
// midpoint on the ellipse takes the diagonal step in both regions).
// Decision values are scaled by 4 to stay in integers. A box one row high
// (b = 0) is that row. Where these steps would leave the box (a flat
// ellipse reaching the centre line within the first region) the walk stays
// on the centre line, and ends on it at the tip, so the box's ends are
// touched.
std::set<std::pair<int, int>> ellipseReference(const Rect& r) {
  // For box {0,0,12,4}: a = 6, b = 2, and the first region runs floor(36/sqrt(40)) = 5 steps. Its
  // decision values are -236, -188, -108, 4 and -140, so y drops only on the fourth step. The
  // second region then steps to (6,0), giving the quarter (0,2), (1,2), (2,2), (3,2), (4,1),
  // (5,1), (6,0).
  std::set<std::pair<int, int>> points;
  const int64_t a = (static_cast<int64_t>(r.right) - r.left + 1) / 2;
  const int64_t b = (static_cast<int64_t>(r.bottom) - r.top + 1) / 2;
  const int64_t cx = r.left + a, cy = r.top + b;
  auto plot4 = [&](int64_t x, int64_t y) {
    for (int64_t sx : {-1, 1}) {
      for (int64_t sy : {-1, 1}) points.insert({static_cast<int>(cx + sx * x), static_cast<int>(cy + sy * y)});
    }
  };
  if (b == 0) {
    for (int64_t x = 0; x <= a; ++x) plot4(x, 0);
    return points;
  }
  const int64_t a2 = a * a, b2 = b * b;
  const auto firstRegion = static_cast<int64_t>(std::floor(static_cast<double>(a2) / std::sqrt(double(a2 + b2))));
  int64_t x = 0, y = b;
  plot4(x, y);
  for (int64_t step = 0; step < firstRegion; ++step) {
    // Midpoint (x + 1, y - 1/2): 4 (b^2 (x+1)^2 + a^2 (y - 1/2)^2 - a^2 b^2).
    const int64_t d = 4 * b2 * (x + 1) * (x + 1) + a2 * (2 * y - 1) * (2 * y - 1) - 4 * a2 * b2;
    ++x;
    // The y > 0 guard keeps a flat ellipse on the centre line once it reaches it inside the first
    // region.
    if (d >= 0 && y > 0) --y;
    plot4(x, y);
  }
  while (y > 0) {
    // Midpoint (x + 1/2, y - 1).
    const int64_t d = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
    --y;
    if (d <= 0) ++x;
    plot4(x, y);
  }
  while (x < a) plot4(++x, 0);
  return points;
}

TEST(ShapeTest, EllipseFollowsItsSteppingPointByPoint) {
  // Round, flat, tall, odd and even sizes, and boxes cut by the bitmap.
  const Rect boxes[] = {{0, 0, 12, 10}, {2, 1, 10, 9}, {0, 0, 0, 0},    {3, 5, 9, 5},   {6, 0, 6, 10},
                        {1, 2, 11, 3},  {0, 0, 40, 6}, {0, 0, 6, 40},   {5, 5, 36, 20}, {0, 0, 63, 63},
                        {-9, -7, 30, 25}, {10, 3, 59, 46}, {2, 2, 3, 50}, {0, 0, 59, 1},
                        // Where the first region's length decides a pixel.
                        {0, 0, 12, 4},  {0, 0, 30, 6},  {0, 0, 16, 14}, {0, 0, 44, 12}, {0, 0, 56, 8}};
  for (int bytes : {2, 3}) {
    for (const Rect& r : boxes) {
      SCOPED_TRACE(describe(r, bytes));
      auto bitmap = blank(64, 48, bytes);
      auto before = reference::copyOf(*bitmap);
      ASSERT_TRUE(pimDrawEllipse(*bitmap, r.left, r.top, r.right, r.bottom, 255, 255, 255));
      std::set<std::pair<int, int>> expected;
      // Reference points are cut to the 64x48 bitmap before comparing. Missing and extra points
      // are reported separately.
      for (auto point : ellipseReference(r)) {
        if (point.first >= 0 && point.first < 64 && point.second >= 0 && point.second < 48) expected.insert(point);
      }
      const auto drawn = changed(*bitmap, *before);
      for (auto point : expected) EXPECT_TRUE(drawn.count(point)) << "missing " << point.first << "," << point.second;
      for (auto point : drawn) EXPECT_TRUE(expected.count(point)) << "extra " << point.first << "," << point.second;
    }
  }
}

TEST(ShapeTest, HugeEllipseIsRefusedAndClippedOneStaysInside) {
  auto bitmap = blank(13, 11, 2);
  // The full int range box must return false. The copy taken afterwards then covers only the
  // clipped call.
  EXPECT_FALSE(pimDrawEllipse(*bitmap, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 255, 255, 255));
  auto before = reference::copyOf(*bitmap);
  const RECT clip{2, 2, 8, 6};
  // Every pixel this clipped ellipse changes must lie within clip 2..8 by 2..6.
  pimDrawEllipseClipped(*bitmap, -20, -20, 30, 30, clip, 255, 255, 255);
  for (auto [x, y] : changed(*bitmap, *before)) {
    EXPECT_TRUE(x >= 2 && x <= 8 && y >= 2 && y <= 6) << x << "," << y;
  }
}

}  // namespace
