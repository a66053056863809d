// The port to the instrument: one link (serial or GPIB) and its four operations. Each
// operation connects, does its work and disconnects, and reports its own failures.
#pragma once

namespace wavorin {

class Link {
 public:
  virtual ~Link() = default;
  virtual void SendConfiguration() = 0;
  virtual void ResetSynthesizer() = 0;
  // Downloads one slot's (1 to 3) waveform at once; true when it was downloaded.
  virtual bool SendWaveformNow(int slot) = 0;
  // The link test of the setup window's Test button.
  virtual void Test() = 0;
};

}  // namespace wavorin
