// IUnknown and IClassFactory, the smart pointer `com::ComPtr`, and `com::ComObject`,
// the reference-counted implementation base for plain (non-aggregated) objects.
// Interfaces are abstract structs with slots in declaration order and a static `iid`.
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "platform/com/guid.h"
#include "platform/com/types.h"

using BOOL = int32_t;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct IUnknown {
  static constexpr IID iid = com::MakeGuid("00000000-0000-0000-C000-000000000046");
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
inline constexpr IID IID_IUnknown = IUnknown::iid;

struct IClassFactory : IUnknown {
  static constexpr IID iid = com::MakeGuid("00000001-0000-0000-C000-000000000046");
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};
inline constexpr IID IID_IClassFactory = IClassFactory::iid;

namespace com {

// Owning interface pointer: AddRef on copy, Release on reset and destruction.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  explicit ComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
  ComPtr(const ComPtr& o) : p_(o.p_) { if (p_) p_->AddRef(); }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) : p_(o.get()) { if (p_) p_->AddRef(); }
  ~ComPtr() { reset(); }

  ComPtr& operator=(const ComPtr& o) { ComPtr(o).swap(*this); return *this; }
  ComPtr& operator=(ComPtr&& o) noexcept { ComPtr(std::move(o)).swap(*this); return *this; }
  ComPtr& operator=(std::nullptr_t) { reset(); return *this; }

  // Takes over a reference the caller already owns.
  static ComPtr Adopt(T* p) { ComPtr r; r.p_ = p; return r; }
  void Attach(T* p) { reset(); p_ = p; }
  T* Detach() { return std::exchange(p_, nullptr); }

  void reset() { if (T* p = std::exchange(p_, nullptr)) p->Release(); }
  void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Releases what is held and gives the slot to an [out] parameter.
  T** put() { reset(); return &p_; }
  void** put_void() { reset(); return reinterpret_cast<void**>(&p_); }

  // QueryInterface into another smart pointer.
  template <class U>
  HRESULT As(ComPtr<U>& out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(U::iid, out.put_void());
  }
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

 private:
  T* p_ = nullptr;
};

template <class T, class U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) { return a.get() == b.get(); }

// Thread-safe reference count.
class RefCount {
 public:
  explicit RefCount(ULONG initial = 0) : n_(initial) {}
  ULONG Increment() { return n_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Decrement() { return n_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  ULONG Value() const { return n_.load(std::memory_order_acquire); }

 private:
  std::atomic<ULONG> n_;
};

// True when `riid` is the identifier of one of the listed interfaces.
template <class... Interfaces>
bool IsOneOf(REFIID riid) { return ((riid == Interfaces::iid) || ...); }

// Implementation base of a plain COM object exposing `Interfaces...` (first one is the
// identity for IUnknown). Derived classes override nothing of IUnknown; they may
// override `QueryExtraInterface` for interfaces outside the list (bases of listed ones).
template <class Derived, class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (!Find<First, Rest...>(riid, ppv)) {
      *ppv = static_cast<Derived*>(this)->QueryExtraInterface(riid);
      if (!*ppv) return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.Increment(); }
  ULONG Release() override {
    ULONG n = refs_.Decrement();
    if (n == 0) delete static_cast<Derived*>(this);
    return n;
  }
  void* QueryExtraInterface(REFIID) { return nullptr; }

  // Builds a new object with one reference held by the returned pointer.
  template <class... Args>
  static ComPtr<Derived> Make(Args&&... args) {
    Derived* d = new (std::nothrow) Derived(std::forward<Args>(args)...);
    return ComPtr<Derived>(d);
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  template <class I, class... More>
  bool Find(REFIID riid, void** ppv) {
    if (riid == I::iid) { *ppv = static_cast<I*>(this); return true; }
    if constexpr (sizeof...(More) > 0) return Find<More...>(riid, ppv);
    return false;
  }
  RefCount refs_;
};

}  // namespace com
