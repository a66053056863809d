// What the plot window draws, as data for the window layer: the frame and labels
// against the ±5 V, 12-bit scale, and a slot's curve as 8191 segments.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "app/core/app_state.h"

namespace wavorin {

// Drawing units are 1/1440 inch, origin at the drawing area's top left, y downward.
struct PlotPoint {
  int x;
  int y;
  bool operator==(const PlotPoint&) const = default;
};
struct PlotLine {
  PlotPoint from;
  PlotPoint to;
  bool operator==(const PlotLine&) const = default;
};
struct PlotLabel {
  const char* text;
  PlotPoint topLeft;
};
struct Rgb {
  uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kAxisColour{255, 0, 255};  // magenta
inline constexpr Rgb kTextColour{255, 255, 255};  // white, also the curve's
inline constexpr int kPlotLeft = 300;
inline constexpr int kPlotSteps = 8191;  // segments of every curve
inline constexpr int kPlotWidth = 8895;  // the drawing area picWaveForm
inline constexpr int kPlotHeight = 4575;

// The height of a point: code 0 (-5 V) at 4298, 2048 (0 V) at 2250, 4095 (+5 V) at
// 203. Only the converter's 12 bits count.
constexpr int PlotHeight(int32_t v) { return 4298 - int(v & 4095); }

struct PlotAxes {
  std::array<PlotLine, 5> lines;  // zero line, left, top, right and bottom edges
  std::array<PlotLabel, 3> labels;
};
const PlotAxes& WaveformAxes();

// The point drawn at step s (0 to 8191) of a curve of n points: short waveforms hold
// each point for 8192 / n steps, long ones take every (n / 8192)-th point.
int PlotPointAt(int step, int n);

// The curve's 8192 vertices, x from 300 to 8491; consecutive vertices are the
// segments. n is the slot's last index plus one, held within 1 to 65536.
std::vector<PlotPoint> WaveformCurve(const WaveformSlot& slot);

// The progress panel after step s: (s + 1) div 82, so the display ends at 99.
constexpr int PlotPercentAfter(int step) { return (step + 1) / 82; }

}  // namespace wavorin
