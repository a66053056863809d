// The coercion log of a driver session: records of coerced values, oldest first, kept
// up to a fixed number, handed out one at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vltq {

class CCoercionLog {
 public:
  static constexpr size_t kMaxRecords = 1000;
  void Add(std::string record) {
    if (records_.size() >= kMaxRecords) records_.erase(records_.begin());
    records_.push_back(std::move(record));
  }
  // The oldest record, removed; the empty text when there is none.
  std::string TakeOldest() {
    if (records_.empty()) return std::string();
    std::string oldest = std::move(records_.front());
    records_.erase(records_.begin());
    return oldest;
  }
  size_t Size() const { return records_.size(); }

 private:
  std::vector<std::string> records_;
};

// The manager of the object model that owns the log.
class CCoercionLogManager {
 public:
  virtual ~CCoercionLogManager() = default;
  CCoercionLog& GetCoercionLog() { return coercionLog_; }
  void AddCoercionRecord(std::string record) { coercionLog_.Add(std::move(record)); }

 private:
  CCoercionLog coercionLog_;
};

}  // namespace vltq
