// What instrument I/O reads of the driver session it serves: only whether the
// instrument's status is checked after each transfer. The session implements it.
#pragma once

namespace vltq {

class IIOSessionState {
 public:
  virtual bool GetQueryInstrumentStatus() const = 0;

 protected:
  ~IIOSessionState() = default;
};

}  // namespace vltq
