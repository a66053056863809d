// Aggregatable COM objects: interfaces delegate IUnknown to a controlling unknown (outer or own),
// a non-delegating inner unknown owns the count; QueryInterface is one static table walk.
#pragma once

#include <atomic>
#include <climits>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "platform/com/unknown.h"

namespace com {

// One row of a QueryInterface table: an identifier and how the object reaches the
// interface answered for it.
template <class Object>
struct InterfaceEntry {
  const IID* iid;
  void* (*get)(Object*);
};

// Row answering Interface::iid with the object's Interface base.
template <class Object, class Interface>
constexpr InterfaceEntry<Object> EntryFor() {
  return {&Interface::iid, [](Object* o) -> void* { return static_cast<Interface*>(o); }};
}

// Row answering `iid` with the object's Base, for an identifier that is served by the
// pointer of another interface. `iid` must have static storage.
template <class Object, class Base>
constexpr InterfaceEntry<Object> EntryAs(const IID& iid) {
  return {&iid, [](Object* o) -> void* { return static_cast<Base*>(o); }};
}

// QueryInterface as one table walk: IID_IUnknown is answered with the first row's
// interface, other identifiers by their row. The result is AddRef'ed through the
// interface itself, so an aggregated object counts the reference on its outer object.
template <class Object>
HRESULT QueryInterfaceFromTable(Object* self, std::span<const InterfaceEntry<std::type_identity_t<Object>>> table,
                                REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (table.empty()) return E_NOINTERFACE;
  void* found = nullptr;
  if (riid == IID_IUnknown) {
    found = table.front().get(self);
  } else {
    for (const InterfaceEntry<Object>& row : table) {
      if (*row.iid == riid) {
        found = row.get(self);
        break;
      }
    }
  }
  if (!found) return E_NOINTERFACE;
  // Every interface starts with its IUnknown slots at the interface's own address.
  static_cast<IUnknown*>(found)->AddRef();
  *ppv = found;
  return S_OK;
}

// Creates a T, constructed from (outer, args...), the way a class factory does: with an
// outer object only IID_IUnknown may be asked for and the inner unknown is returned;
// FinalConstruct runs under a temporary reference; a failure destroys the object again.
template <class T, class... Args>
HRESULT CreateAggregatable(IUnknown* outer, REFIID riid, void** ppv, Args&&... args);

// Base of an object that can be aggregated. Exposed interfaces implement their IUnknown
// slots with OuterQueryInterface/OuterAddRef/OuterRelease (or derive through
// `Aggregatable`); the derived class answers identifiers in InternalQueryInterface.
//
// Aggregated, the controlling unknown is the outer object: interface calls go there, and
// the outer holds the inner unknown, whose reference count decides the object's life.
// Alone, the inner unknown is the controlling unknown, and IID_IUnknown is answered by
// InternalQueryInterface (a table's first row) so the object has one identity either way.
class AggregatableObject {
 public:
  AggregatableObject(const AggregatableObject&) = delete;
  AggregatableObject& operator=(const AggregatableObject&) = delete;

  // The non-delegating IUnknown, which owns the reference count.
  IUnknown* GetInnerUnknown() { return &inner_; }
  IUnknown* GetControllingUnknown() const { return controlling_; }
  bool IsAggregated() const { return controlling_ != &inner_; }

 protected:
  explicit AggregatableObject(IUnknown* outer) : controlling_(outer ? outer : &inner_), inner_(this) {}
  virtual ~AggregatableObject() = default;

  HRESULT OuterQueryInterface(REFIID riid, void** ppv) { return controlling_->QueryInterface(riid, ppv); }
  ULONG OuterAddRef() { return controlling_->AddRef(); }
  ULONG OuterRelease() { return controlling_->Release(); }

  // Sets *ppv to the interface for `riid` and AddRefs it through that interface, or
  // gives E_NOINTERFACE. Usually one call of QueryInterfaceFromTable.
  virtual HRESULT InternalQueryInterface(REFIID riid, void** ppv) = 0;
  // Runs once after construction, while a temporary reference is held.
  virtual HRESULT FinalConstruct() { return S_OK; }
  // Runs once when the last inner reference goes, before the destructors.
  virtual void FinalRelease() {}

 private:
  template <class T, class... Args>
  friend HRESULT CreateAggregatable(IUnknown*, REFIID, void**, Args&&...);

  class NonDelegatingUnknown final : public IUnknown {
   public:
    explicit NonDelegatingUnknown(AggregatableObject* owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return owner_->InnerQueryInterface(riid, ppv); }
    ULONG AddRef() override { return owner_->InnerAddRef(); }
    ULONG Release() override { return owner_->InnerRelease(); }

   private:
    AggregatableObject* owner_;
  };

  HRESULT InnerQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown && IsAggregated()) {
      InnerAddRef();
      *ppv = &inner_;
      return S_OK;
    }
    HRESULT hr = InternalQueryInterface(riid, ppv);
    if (FAILED(hr) && riid == IID_IUnknown) {
      InnerAddRef();
      *ppv = &inner_;
      hr = S_OK;
    }
    return hr;
  }

  ULONG InnerAddRef() {
    const int32_t n = refs_.fetch_add(1, std::memory_order_relaxed) + 1;
    return n > 0 ? static_cast<ULONG>(n) : 0;
  }

  ULONG InnerRelease() {
    const int32_t n = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) {
      // References taken and dropped while being destroyed never reach 0 again.
      refs_.store(INT32_MIN / 2, std::memory_order_relaxed);
      FinalRelease();
      delete this;
      return 0;
    }
    return n > 0 ? static_cast<ULONG>(n) : 0;
  }

  IUnknown* controlling_;
  NonDelegatingUnknown inner_;
  std::atomic<int32_t> refs_{0};
};

// AggregatableObject together with the interfaces (or interface implementation bases)
// it exposes; fills their IUnknown slots by delegation.
template <class Derived, class... Bases>
class Aggregatable : public AggregatableObject, public Bases... {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return OuterQueryInterface(riid, ppv); }
  ULONG AddRef() override { return OuterAddRef(); }
  ULONG Release() override { return OuterRelease(); }

 protected:
  explicit Aggregatable(IUnknown* outer) : AggregatableObject(outer) {}
};

template <class T, class... Args>
HRESULT CreateAggregatable(IUnknown* outer, REFIID riid, void** ppv, Args&&... args) {
  static_assert(std::is_base_of_v<AggregatableObject, T>);
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  T* object = new (std::nothrow) T(outer, std::forward<Args>(args)...);
  if (!object) return E_OUTOFMEMORY;
  AggregatableObject* base = object;
  IUnknown* inner = base->GetInnerUnknown();
  inner->AddRef();  // temporary reference
  HRESULT hr = base->FinalConstruct();
  if (SUCCEEDED(hr)) hr = inner->QueryInterface(riid, ppv);
  inner->Release();  // destroys the object when nothing above took a reference
  return hr;
}

}  // namespace com
