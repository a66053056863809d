#include "platform/com/aggregation.h"

#include <gtest/gtest.h>

namespace {

struct IAlpha : IUnknown {
  static constexpr IID iid = com::MakeGuid("A0000000-0000-0000-0000-000000000001");
  virtual int Alpha() = 0;
};
struct IBeta : IUnknown {
  static constexpr IID iid = com::MakeGuid("B0000000-0000-0000-0000-000000000002");
  virtual int Beta() = 0;
};
// Answered with the IAlpha pointer, as an older identifier of the same interface would be.
constexpr IID kAlphaAlias = com::MakeGuid("A0000000-0000-0000-0000-0000000000AA");
constexpr IID kUnknownIid = com::MakeGuid("C0000000-0000-0000-0000-000000000003");

struct Tracker {
  int constructed = 0;
  int finalReleases = 0;
  int destroyed = 0;
  HRESULT finalConstructResult = S_OK;
};

class Inner : public com::Aggregatable<Inner, IAlpha, IBeta> {
 public:
  Inner(IUnknown* outer, Tracker& tracker) : Aggregatable(outer), tracker_(tracker) { ++tracker_.constructed; }
  ~Inner() override { ++tracker_.destroyed; }

  int Alpha() override { return 1; }
  int Beta() override { return 2; }

 protected:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    static constexpr com::InterfaceEntry<Inner> kInterfaces[] = {
        com::EntryFor<Inner, IAlpha>(),
        com::EntryFor<Inner, IBeta>(),
        com::EntryAs<Inner, IAlpha>(kAlphaAlias),
    };
    return com::QueryInterfaceFromTable(this, kInterfaces, riid, ppv);
  }
  HRESULT FinalConstruct() override { return tracker_.finalConstructResult; }
  void FinalRelease() override {
    ++tracker_.finalReleases;
    // Taking and dropping a reference while going away must not destroy twice.
    GetInnerUnknown()->AddRef();
    GetInnerUnknown()->Release();
  }

 private:
  Tracker& tracker_;
};

// An outer object that aggregates Inner and hands out its interfaces blindly.
class Outer final : public IUnknown {
 public:
  explicit Outer(Tracker& tracker) {
    created = com::CreateAggregatable<Inner>(this, IID_IUnknown, reinterpret_cast<void**>(&inner), tracker);
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    if (--refs == 0 && inner) std::exchange(inner, nullptr)->Release();
    return refs;
  }

  ULONG refs = 1;
  IUnknown* inner = nullptr;
  HRESULT created = E_FAIL;
};

template <class I>
I* Query(IUnknown* from) {
  void* p = nullptr;
  EXPECT_EQ(from->QueryInterface(I::iid, &p), S_OK);
  return static_cast<I*>(p);
}

IUnknown* Identity(IUnknown* from) { return Query<IUnknown>(from); }

TEST(Aggregation, PlainObjectIsItsOwnControllingUnknown) {
  Tracker tracker;
  IAlpha* alpha = nullptr;
  ASSERT_EQ(com::CreateAggregatable<Inner>(nullptr, IAlpha::iid, reinterpret_cast<void**>(&alpha), tracker), S_OK);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->Alpha(), 1);

  IBeta* beta = Query<IBeta>(alpha);
  EXPECT_EQ(beta->Beta(), 2);
  IUnknown* fromAlpha = Identity(alpha);
  IUnknown* fromBeta = Identity(beta);
  EXPECT_EQ(fromAlpha, fromBeta);                          // one identity
  EXPECT_EQ(fromAlpha, static_cast<IUnknown*>(alpha));     // the table's first row
  IAlpha* alias = nullptr;
  ASSERT_EQ(beta->QueryInterface(kAlphaAlias, reinterpret_cast<void**>(&alias)), S_OK);
  EXPECT_EQ(alias, alpha);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(alpha->QueryInterface(kUnknownIid, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(alpha->QueryInterface(IAlpha::iid, nullptr), E_POINTER);

  // Every interface shares one count: 5 references are out now.
  EXPECT_EQ(alpha->AddRef(), 6u);
  EXPECT_EQ(beta->Release(), 5u);
  for (IUnknown* p : {static_cast<IUnknown*>(alias), fromBeta, fromAlpha, static_cast<IUnknown*>(beta)}) p->Release();
  EXPECT_EQ(tracker.destroyed, 0);
  alpha->Release();
  EXPECT_EQ(tracker.finalReleases, 1);
  EXPECT_EQ(tracker.destroyed, 1);
}

TEST(Aggregation, AggregatedObjectDelegatesToItsOuter) {
  Tracker tracker;
  Outer outer(tracker);
  ASSERT_EQ(outer.created, S_OK);
  ASSERT_NE(outer.inner, nullptr);

  // Through the inner unknown, IID_IUnknown gives the inner unknown itself.
  IUnknown* innerAgain = Identity(outer.inner);
  EXPECT_EQ(innerAgain, outer.inner);
  innerAgain->Release();

  // Through any interface, IID_IUnknown gives the outer: the outer is the identity.
  IAlpha* alpha = Query<IAlpha>(&outer);
  EXPECT_EQ(outer.refs, 2u);  // the interface's reference is counted on the outer
  IUnknown* identity = Identity(alpha);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  IBeta* beta = Query<IBeta>(alpha);  // via the outer, back into the inner
  EXPECT_EQ(beta->Beta(), 2);
  EXPECT_EQ(outer.refs, 4u);
  EXPECT_EQ(alpha->AddRef(), 5u);  // AddRef and Release answer with the outer's count
  EXPECT_EQ(alpha->Release(), 4u);
  // The inner count is the outer's one reference only.
  EXPECT_EQ(outer.inner->AddRef(), 2u);
  EXPECT_EQ(outer.inner->Release(), 1u);

  beta->Release();
  identity->Release();
  alpha->Release();
  EXPECT_EQ(tracker.destroyed, 0);
  outer.Release();  // the outer's last reference releases the inner one
  EXPECT_EQ(outer.inner, nullptr);
  EXPECT_EQ(tracker.finalReleases, 1);
  EXPECT_EQ(tracker.destroyed, 1);
}

TEST(Aggregation, CreationFailuresLeaveNothingBehind) {
  Tracker tracker;
  Outer outer(tracker);
  void* p = reinterpret_cast<void*>(1);
  // With an outer, only IID_IUnknown may be asked for.
  EXPECT_EQ(com::CreateAggregatable<Inner>(&outer, IAlpha::iid, &p, tracker), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(tracker.constructed, 1);  // only the outer's own inner object

  Tracker failing;
  failing.finalConstructResult = E_FAIL;
  EXPECT_EQ(com::CreateAggregatable<Inner>(nullptr, IAlpha::iid, &p, failing), E_FAIL);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(failing.constructed, 1);
  EXPECT_EQ(failing.destroyed, 1);

  Tracker unknownIid;
  EXPECT_EQ(com::CreateAggregatable<Inner>(nullptr, kUnknownIid, &p, unknownIid), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(unknownIid.destroyed, 1);
  outer.Release();
}

}  // namespace
