// The plot window's geometry.
#include "app/core/plot_geometry.h"

#include <algorithm>

namespace wavorin {

const PlotAxes& WaveformAxes() {
  static const PlotAxes axes{
      {{
          {{300, 2250}, {8494, 2250}},  // 0 V
          {{300, 203}, {300, 4298}},
          {{300, 203}, {8494, 203}},
          {{8494, 203}, {8494, 4298}},
          {{300, 4298}, {8494, 4298}},
      }},
      {{
          {"0 V", {2, 2150}},
          {"-5 V or 0 DAC", {0, 4350}},
          {"+5 V or 4095 DAC", {0, 2}},
      }},
  };
  return axes;
}

int PlotPointAt(int step, int n) {
  // kSlots is 8192; with n = 4, steps 0 to 2048 read point 0 and step 2049 starts point 1.
  constexpr int64_t kSlots = kPlotSteps + 1;
  // ceiling(s * n / 8192) - 1 holds each point for 8192 / n steps.
  if (n <= kSlots) return step == 0 ? 0 : int((int64_t(step) * n + kSlots - 1) / kSlots - 1);
  // Long waveforms stride by n / 8192 points; e.g. n = 65536 takes every 8th point, so step 8191
  // reads point 65528.
  return int(int64_t(step) * (n / kSlots));
}

std::vector<PlotPoint> WaveformCurve(const WaveformSlot& slot) {
  // The count is clamped to 1 to kWavePoints, so a negative or oversized last index still reads
  // inside the points array.
  const int n = int(std::clamp<int64_t>(int64_t(slot.lastIndex) + 1, 1, kWavePoints));
  std::vector<PlotPoint> curve(size_t(kPlotSteps) + 1);
  for (int s = 0; s <= kPlotSteps; ++s)
    curve[size_t(s)] = {kPlotLeft + s, PlotHeight(slot.points[size_t(PlotPointAt(s, n))])};
  return curve;
}

}  // namespace wavorin
