// The prepared-command stack: the native command text a wrapper prepares for the hook
// it calls; the I/O manager sends or queries the text on top.
#pragma once

#include <string>
#include <vector>

namespace vltq {

class CInstrumentCommandManager {
 public:
  CInstrumentCommandManager() { stack_.reserve(16); }
  virtual ~CInstrumentCommandManager() = default;

  void PushCommand(std::string text) { stack_.push_back(std::move(text)); }
  std::string PopCommand() {
    std::string top = std::move(stack_.back());
    stack_.pop_back();
    return top;
  }
  // A copy of the top entry, or the empty text when no call has prepared one.
  std::string GetCurrentCommand() const { return stack_.empty() ? std::string() : stack_.back(); }
  size_t CommandDepth() const { return stack_.size(); }

 private:
  std::vector<std::string> stack_;
};

// Pushes a prepared command for one hook call and pops it on every exit.
class PreparedCommandScope {
 public:
  PreparedCommandScope(CInstrumentCommandManager& manager, std::string text) : manager_(manager) {
    manager_.PushCommand(std::move(text));
  }
  ~PreparedCommandScope() { manager_.PopCommand(); }
  PreparedCommandScope(const PreparedCommandScope&) = delete;
  PreparedCommandScope& operator=(const PreparedCommandScope&) = delete;

 private:
  CInstrumentCommandManager& manager_;
};

}  // namespace vltq
