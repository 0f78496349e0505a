#include "render/ray_layer.h"

#include "render/escape.h"
#include "render/rays.h"
#include "render/work_bitmap.h"
#include "support.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <set>
#include <vector>

namespace {

// Every report of the observer in order, each double as its bits.
class TRayLog : public TRayObserver {
 public:
  TRayLog() { log.reserve(17 * (4 + 163 * 5 + 143 * 5)); }
  void RayPoint(double potential, std::int32_t steps, const TComplex& z) override {
    log.insert(log.end(), {1, Bits(potential), static_cast<std::uint64_t>(steps), Bits(z.Re), Bits(z.Im)});
  }
  void RaySegment(const TComplex& previous, const TComplex& z) override {
    log.insert(log.end(), {2, Bits(previous.Re), Bits(previous.Im), Bits(z.Re), Bits(z.Im)});
  }
  static std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }
  std::vector<std::uint64_t> log;
};

// The layer over the escape-time picture of Parameter, as the middle button draws it: the
// pixels, the pen's place and colour, and the observer's reports.
struct TLayerResult {
  std::vector<std::uint32_t> pixels;
  TPoint pen;
  TColor penColour;
  std::vector<std::uint64_t> log;
};

class RayLayerTest : public WorkBitmapTest {
 protected:
  TLayerResult Draw(void (*layer)()) {
    DrawJuliaEscape();
    bitmap_.Canvas.Pen.Color = clBlack;
    bitmap_.Canvas.MoveTo(0, 0);
    TRayLog seen;
    RayObserver = &seen;
    layer();
    RayObserver = nullptr;
    return {Snapshot(), bitmap_.Canvas.PenPos(), bitmap_.Canvas.Pen.Color, std::move(seen.log)};
  }
  // The fast layer against the plain one for Parameter, with the walk compiled for FMA and
  // without it where the program holds both; returns the plain one's result.
  TLayerResult ExpectLikeThePlainLayer() {
    const TComplex c = Parameter;
    TLayerResult plain = Draw(DrawExternalRaysPlain);
    for (const bool withoutFma : {false, true}) {
      if (withoutFma && !FmaWalksAvailable()) break;
      ForceWalksWithoutFma(withoutFma);
      const TLayerResult fast = Draw(DrawExternalRays);
      ForceWalksWithoutFma(false);
      const char* const walk = withoutFma ? " (the walk without FMA)" : "";
      EXPECT_TRUE(fast.pixels == plain.pixels) << "pixels differ for c = " << c << walk;
      EXPECT_EQ(fast.pen.X, plain.pen.X) << c << walk;
      EXPECT_EQ(fast.pen.Y, plain.pen.Y) << c << walk;
      EXPECT_EQ(fast.penColour, plain.penColour) << c << walk;
      EXPECT_EQ(fast.log.size(), plain.log.size()) << c << walk;
      EXPECT_TRUE(fast.log == plain.log) << "points or segments differ for c = " << c << walk;
    }
    return plain;
  }
};

// The sensitive area's corners, the pixels next to them, its edges, the axes, and a grid
// across it: the same pixels, the same points and segments in the same order.
TEST_F(RayLayerTest, DrawsWhatThePlainLayerDrawsOverTheSensitiveArea) {
  const int columns[] = {61, 62, 130, 200, 270, 338, 339};
  const int rows[] = {125, 126, 180, 240, 300, 354, 355};
  for (const int X : columns)
    for (const int Y : rows) {
      SetParameterFromMouse(X, Y);
      ExpectLikeThePlainLayer();
    }
  ForSensitiveArea(31, [&](int, int) { ExpectLikeThePlainLayer(); });
  for (const TComplex c : {TComplex{0, 0}, TComplex{-2, 0}, TComplex{0.25, 0}, TComplex{-0.75, 0},
                           TComplex{-0.62, 1.0}, TComplex{0.3, 0.9}, TComplex{0.69, 0}}) {
    Parameter = c;
    ExpectLikeThePlainLayer();
  }
}

// Far outside the pane (|c| of 60 and more) the guides of one round need different numbers of forward steps,
// and the rays of a round no longer share their far potential: still the plain layer's
// points to the bit.
TEST_F(RayLayerTest, DrawsWhatThePlainLayerDrawsWhereTheRaysTakeDifferentSteps) {
  for (const TComplex c : {TComplex{60, 0}, TComplex{-150, 90}}) {
    Parameter = c;
    const TLayerResult plain = ExpectLikeThePlainLayer();
    // The steps of each ray point (field 3 of a point's report), rays in order.
    std::vector<std::set<std::uint64_t>> steps(163);
    int point = 0;
    for (std::size_t at = 0; at < plain.log.size(); at += 5) {
      if (plain.log[at] != 1) continue;
      steps[static_cast<std::size_t>(point)].insert(plain.log[at + 2]);
      point = (point + 1) % 163;
    }
    const auto mixed = std::count_if(steps.begin(), steps.end(), [](const auto& s) { return s.size() > 1; });
    EXPECT_GT(mixed, 0) << "c = " << c << ": in every round all rays took the same steps";
  }
}

}  // namespace
