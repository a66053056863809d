// Where driver parts that answer per instrument model learn the current model: the driver
// object's node implements this; the answer is the empty name before Initialize.
#pragma once

#include <string>

namespace vltq {

class IInstrumentModelSource {
 public:
  virtual std::string GetInstrumentModel() const = 0;

 protected:
  ~IInstrumentModelSource() = default;
};

}  // namespace vltq
