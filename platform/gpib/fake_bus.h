// The in-memory GPIB bus behind WAVORIN_GPIB=fake: records every write with its END
// bit and address and plays scripted replies and faults, for the program's tests; and the
// streams of a "++" adapter of the tests' own behind WAVORIN_GPIB=fake-adapter.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/gpib/backend.h"

namespace gpib {

struct FakeWrite {
  int pad = 0;
  std::string bytes;
  bool end = false;
};

struct FakeBus {
  std::vector<FakeWrite> writes;
  std::deque<std::string> replies;  // one per ibrd; an empty queue times out
  bool openFails = false;
  bool noListener = false;
  int failWrite = 0;  // the n-th write (from 1) times out; 0 never
  bool pollFails = false;  // serial polls time out
  int polls = 0;
  int opens = 0;
  int closes = 0;
  // Each device session's stream to the "++" adapter (none: the open fails).
  AdapterConnect adapter;

  // The bytes written, joined.
  std::string Bytes() const;
};

// The one bus of the process (tests reset it between cases).
FakeBus& TheFakeBus();

}  // namespace gpib
