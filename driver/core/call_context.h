// The call-context stack: one record per wrapper on the call chain, innermost on top.
// Nothing reads it but diagnostics; it mirrors the nesting of calls.
#pragma once

#include <string_view>
#include <vector>

namespace vltq {

class CCallContextManager;

// One call in progress: constructing it pushes it, destroying it pops it.
class CCallContext {
 public:
  CCallContext(CCallContextManager& manager, std::string_view component, std::string_view interfaceName,
               std::string_view method);
  ~CCallContext();
  CCallContext(const CCallContext&) = delete;
  CCallContext& operator=(const CCallContext&) = delete;

  std::string_view GetComponent() const { return component_; }
  std::string_view GetInterface() const { return interface_; }
  std::string_view GetMethod() const { return method_; }

 private:
  CCallContextManager& manager_;
  std::string_view component_;
  std::string_view interface_;
  std::string_view method_;
};

class CCallContextManager {
 public:
  CCallContextManager() { stack_.reserve(16); }
  virtual ~CCallContextManager() = default;

  virtual const CCallContext* GetCurrentCallContext() const { return stack_.empty() ? nullptr : stack_.back(); }
  virtual void PushCallContext(const CCallContext* context) { stack_.push_back(context); }
  virtual const CCallContext* PopCallContext() {
    const CCallContext* top = stack_.back();
    stack_.pop_back();
    return top;
  }
  virtual std::string_view GetCallContextText() const { return {}; }

  size_t CallDepth() const { return stack_.size(); }

 private:
  std::vector<const CCallContext*> stack_;
};

inline CCallContext::CCallContext(CCallContextManager& manager, std::string_view component,
                                  std::string_view interfaceName, std::string_view method)
    : manager_(manager), component_(component), interface_(interfaceName), method_(method) {
  manager_.PushCallContext(this);
}

inline CCallContext::~CCallContext() { manager_.PopCallContext(); }

}  // namespace vltq
