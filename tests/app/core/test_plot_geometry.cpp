// The plot window's data: the frame, the curve of short, long and invalid waveforms,
// the 12-bit heights, the progress and the two windows' placement.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/core/plot_geometry.h"
#include "app/core/window_placement.h"

namespace {

using wavorin::PlotPoint;
using wavorin::WaveformCurve;
using wavorin::WaveformSlot;

// Copies the values into the front of the slot's points table and sets lastIndex to the index of
// the last copied value, so {0, 4095} gives lastIndex 1 and an empty vector gives -1; the rest of
// the table keeps its default contents.
WaveformSlot Slot(std::vector<int32_t> values) {
  WaveformSlot slot;
  std::copy(values.begin(), values.end(), slot.points.begin());
  slot.lastIndex = int32_t(values.size()) - 1;
  return slot;
}

TEST(PlotCurve, TwoPointsHoldThenRiseInOneSegment) {
  // Whatever the waveform's length, the curve has 8192 points with x = 300 + step. A value v is
  // drawn at y = 4298 - v, so 0 sits at 4298 and 4095 at 203. With two points, the first holds
  // through step 4096 (x 4396) and the second takes over at step 4097.
  const std::vector<PlotPoint> curve = WaveformCurve(Slot({0, 4095}));
  ASSERT_EQ(curve.size(), 8192u);
  EXPECT_EQ(curve.front(), (PlotPoint{300, 4298}));
  for (const PlotPoint& p : curve) {
    if (p.x <= 4396) EXPECT_EQ(p.y, 4298) << p.x;
    else EXPECT_EQ(p.y, 203) << p.x;
  }
  EXPECT_EQ(curve[4096], (PlotPoint{4396, 4298}));
  EXPECT_EQ(curve[4097], (PlotPoint{4397, 203}));
  EXPECT_EQ(curve.back(), (PlotPoint{8491, 203}));
}

TEST(PlotCurve, ShortWaveformsHoldEachPointForItsShareOfSteps) {
  std::vector<int32_t> values(1024);
  for (size_t k = 0; k < values.size(); ++k) values[k] = int32_t(k);
  const std::vector<PlotPoint> curve = WaveformCurve(Slot(values));
  std::map<int, int> steps;  // point (by its height) -> steps drawn at it
  // Step 0 is left out of the count. Since y = 4298 - value, 4298 - y recovers the point drawn at
  // each step.
  for (size_t s = 1; s < curve.size(); ++s) ++steps[4298 - curve[s].y];
  // 1023 points at 8 steps plus the last at 7 gives 8184 + 7 = 8191 steps after the first.
  ASSERT_EQ(steps.size(), 1024u);
  // 8191 steps: the last point is drawn for one step fewer.
  for (const auto& [point, count] : steps) EXPECT_EQ(count, point == 1023 ? 7 : 8) << point;
}

TEST(PlotCurve, LongWaveformsShowEveryEighthPoint) {
  std::vector<int32_t> values(65536);
  // The values repeat only every 4096 points, so a step that reads the wrong index shows up as a
  // different height. 65536 points over 8192 steps is one point in eight.
  for (size_t k = 0; k < values.size(); ++k) values[k] = int32_t((k * 7) % 4096);
  const std::vector<PlotPoint> curve = WaveformCurve(Slot(values));
  for (size_t s = 0; s < curve.size(); ++s)
    ASSERT_EQ(curve[s].y, 4298 - values[s * 8]) << "step " << s;
}

TEST(PlotCurve, OnlyTheLow12BitsCountAndAnInvalidFileIsFlat) {
  // Only the low 12 bits are kept, so 4096 draws like 0 and 8191 like 4095. PlotHeight(2048) is
  // 4298 - 2048 = 2250. PlotHeight(-1) gives 203 because the low 12 bits of -1 are 4095.
  EXPECT_EQ(WaveformCurve(Slot({4096, 8191})), WaveformCurve(Slot({0, 4095})));
  EXPECT_EQ(wavorin::PlotHeight(2048), 2250);
  EXPECT_EQ(wavorin::PlotHeight(-1), 203);

  WaveformSlot invalid;  // what a malformed file leaves: zeros, last index 65535
  invalid.lastIndex = 65535;
  // A zero-filled table drawn over all 65536 indices stays on the bottom line at 4298.
  for (const PlotPoint& p : WaveformCurve(invalid)) ASSERT_EQ(p.y, 4298);
}

TEST(PlotCurve, ALastIndexOutsideTheTableStaysWithinIt) {
  // Negative, zero and too-large last indices still give the full 8192-step curve.
  for (int32_t last : {-5, 0, 70000}) {
    WaveformSlot slot;
    slot.lastIndex = last;
    EXPECT_EQ(WaveformCurve(slot).size(), 8192u) << last;
  }
}

TEST(PlotProgress, EndsAt99) {
  EXPECT_EQ(wavorin::PlotPercentAfter(1), 0);
  EXPECT_EQ(wavorin::PlotPercentAfter(81), 1);
  // The final of the 8191 steps still reads 99, not 100.
  EXPECT_EQ(wavorin::PlotPercentAfter(8191), 99);
}

TEST(PlotAxes, FrameZeroLineAndLabels) {
  const wavorin::PlotAxes& axes = wavorin::WaveformAxes();
  EXPECT_EQ(axes.lines[0], (wavorin::PlotLine{{300, 2250}, {8494, 2250}}));
  EXPECT_EQ(axes.lines[1], (wavorin::PlotLine{{300, 203}, {300, 4298}}));
  EXPECT_EQ(axes.lines[2], (wavorin::PlotLine{{300, 203}, {8494, 203}}));
  EXPECT_EQ(axes.lines[3], (wavorin::PlotLine{{8494, 203}, {8494, 4298}}));
  EXPECT_EQ(axes.lines[4], (wavorin::PlotLine{{300, 4298}, {8494, 4298}}));
  EXPECT_EQ(std::string(axes.labels[0].text), "0 V");
  // The labels sit left of the frame, at x 0 to 2, near the zero line, the bottom and the top.
  EXPECT_EQ(axes.labels[0].topLeft, (PlotPoint{2, 2150}));
  EXPECT_EQ(std::string(axes.labels[1].text), "-5 V or 0 DAC");
  EXPECT_EQ(axes.labels[1].topLeft, (PlotPoint{0, 4350}));
  EXPECT_EQ(std::string(axes.labels[2].text), "+5 V or 4095 DAC");
  EXPECT_EQ(axes.labels[2].topLeft, (PlotPoint{0, 2}));
  EXPECT_EQ(wavorin::kAxisColour, (wavorin::Rgb{255, 0, 255}));
  EXPECT_EQ(wavorin::kTextColour, (wavorin::Rgb{255, 255, 255}));
}

TEST(WindowPlacement, CentredAndInTheUpperNineTenths) {
  using wavorin::Placement;
  // (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240. In the next case, (1001 - 800) / 2 = 100.5
  // and (601 - 600) / 2 = 0.5 are both cut down to 100 and 0.
  EXPECT_EQ(wavorin::CentredOnScreen(1920, 1080, 800, 600), (Placement{560, 240}));
  EXPECT_EQ(wavorin::CentredOnScreen(1001, 601, 800, 600), (Placement{100, 0}));
  // A window wider than the screen: the halving cuts toward zero.
  EXPECT_EQ(wavorin::CentredOnScreen(799, 600, 1000, 600), (Placement{-100, 0}));
  // 0.9 x 1005 - 600 = 304.5 rounds to the even 304 before it is halved.
  EXPECT_EQ(wavorin::CentredInUpperNineTenths(1920, 1005, 800, 600), (Placement{560, 152}));
  // 0.9 x 1015 - 600 = 313.5 rounds to the even 314, and halving gives 157.
  EXPECT_EQ(wavorin::CentredInUpperNineTenths(1920, 1015, 800, 600), (Placement{560, 157}));
}

}  // namespace
