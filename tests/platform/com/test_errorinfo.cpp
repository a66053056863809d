/*
 * Checks the error object from CreateErrorInfo, the per-thread slot that SetErrorInfo fills and
 * GetErrorInfo empties, and the com helpers built on them. The object is written through
 * ICreateErrorInfo and read through IErrorInfo, both on one identity. GetErrorInfo hands the
 * stored object to the caller and leaves the slot empty, so a second call answers S_FALSE with a
 * null pointer. Each thread has its own slot, and an object left in it is released when the thread
 * ends. Only 0 is accepted as the first argument of either call.
 */
#include "platform/com/errorinfo.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/com/bstr.h"

namespace {

constexpr GUID kIid = com::MakeGuid("22F03340-0000-101B-8E65-08002B2BD119");

// The IErrorInfo pointer is obtained with As, so the returned pointer keeps the object alive after
// the ICreateErrorInfo one goes.
com::ComPtr<IErrorInfo> MakeError(const char16_t* description) {
  com::ComPtr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(create.put()), S_OK);
  create->SetDescription(description);
  com::ComPtr<IErrorInfo> info;
  EXPECT_EQ(create.As(info), S_OK);
  return info;
}

std::u16string DescriptionOf(IErrorInfo* info) {
  com::Bstr d;
  EXPECT_EQ(info->GetDescription(d.put()), S_OK);
  return std::u16string(d.view());
}

TEST(ErrorInfo, ObjectKeepsWhatWasSet) {
  com::ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
  com::ComPtr<IErrorInfo> info;
  ASSERT_EQ(create.As(info), S_OK);

  // Nothing set yet: NULL strings, a zero identifier and context.
  com::Bstr source;
  ASSERT_EQ(info->GetSource(source.put()), S_OK);
  EXPECT_EQ(source.get(), nullptr);
  // Starting from a non-null value shows that GetGUID overwrote it with GUID_NULL.
  GUID guid = kIid;
  ASSERT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, GUID_NULL);

  create->SetGUID(kIid);
  create->SetSource(u"Vendor.Driver.1");
  create->SetDescription(u"Something failed.");
  create->SetHelpFile(u"help.chm");
  create->SetHelpContext(17);
  ASSERT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, kIid);
  ASSERT_EQ(info->GetSource(source.put()), S_OK);
  EXPECT_EQ(source.view(), u"Vendor.Driver.1");
  EXPECT_EQ(DescriptionOf(info.get()), u"Something failed.");
  com::Bstr help;
  ASSERT_EQ(info->GetHelpFile(help.put()), S_OK);
  EXPECT_EQ(help.view(), u"help.chm");
  DWORD context = 0;
  ASSERT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 17u);
  // A null out pointer is refused with E_INVALIDARG.
  EXPECT_EQ(info->GetDescription(nullptr), E_INVALIDARG);

  // Both interfaces are one object.
  com::ComPtr<IUnknown> a, b;
  // Asking each interface for IUnknown and comparing the pointers checks that both interfaces
  // belong to the same object.
  ASSERT_EQ(create.As(a), S_OK);
  ASSERT_EQ(info.As(b), S_OK);
  EXPECT_EQ(a.get(), b.get());
}

TEST(ErrorInfo, GetTakesTheObjectOutOfTheSlot) {
  com::ComPtr<IErrorInfo> info = MakeError(u"first");
  ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);
  // The temporary from MakeError is released at the end of this statement, so reading "second"
  // later shows the slot holds its own reference.
  ASSERT_EQ(SetErrorInfo(0, MakeError(u"second").get()), S_OK);  // replaces

  com::ComPtr<IErrorInfo> got;
  ASSERT_EQ(GetErrorInfo(0, got.put()), S_OK);
  EXPECT_EQ(DescriptionOf(got.get()), u"second");
  // A non-null starting value shows the empty-slot answer also clears the out pointer.
  IErrorInfo* again = reinterpret_cast<IErrorInfo*>(1);
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
  EXPECT_EQ(again, nullptr);

  ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);
  ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);  // clears
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
  // Any first argument other than 0 is refused by both calls.
  EXPECT_EQ(SetErrorInfo(1, info.get()), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfo(1, &again), E_INVALIDARG);
}

// An error object that reports its own destruction.
struct WatchedError final : IErrorInfo {
  explicit WatchedError(bool& gone) : gone_(gone) {}
  HRESULT QueryInterface(REFIID, void** ppv) override { *ppv = nullptr; return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs_; }
  // The count starts at 0 and the object lives on the test's stack, so Release only records
  // reaching zero. SetErrorInfo's reference takes it to 1, and the thread's end takes it back to
  // 0.
  ULONG Release() override {
    if (--refs_ == 0) gone_ = true;
    return refs_;
  }
  HRESULT GetGUID(GUID*) override { return E_NOTIMPL; }
  HRESULT GetSource(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetDescription(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetHelpFile(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetHelpContext(DWORD*) override { return E_NOTIMPL; }
  bool& gone_;
  ULONG refs_ = 0;
};

TEST(ErrorInfo, SlotBelongsToOneThread) {
  ASSERT_EQ(SetErrorInfo(0, MakeError(u"main").get()), S_OK);

  bool otherSawNothing = false;
  std::u16string otherOwn;
  bool watchedGone = false;
  WatchedError watched(watchedGone);
  std::thread other([&] {
    IErrorInfo* none = nullptr;
    // The main thread's object is not visible here, because this thread starts with an empty slot.
    otherSawNothing = GetErrorInfo(0, &none) == S_FALSE && none == nullptr;
    SetErrorInfo(0, MakeError(u"other").get());
    com::ComPtr<IErrorInfo> own;
    GetErrorInfo(0, own.put());
    if (own) otherOwn = DescriptionOf(own.get());
    SetErrorInfo(0, &watched);  // left in the slot when the thread ends
  });
  other.join();
  EXPECT_TRUE(otherSawNothing);
  EXPECT_EQ(otherOwn, u"other");
  EXPECT_TRUE(watchedGone);  // the ending thread released its object

  com::ComPtr<IErrorInfo> mine;
  ASSERT_EQ(GetErrorInfo(0, mine.put()), S_OK);
  // The other thread's calls left the main thread's object in place.
  EXPECT_EQ(DescriptionOf(mine.get()), u"main");
}

TEST(ErrorInfo, ThreadErrorHelpers) {
  EXPECT_EQ(com::TakeThreadErrorDescription(), "");
  const HRESULT failure = static_cast<HRESULT>(0x80047010u);
  // The literal is split so that the hex escape stops at \xBC instead of swallowing the following
  // "be". The UTF-8 bytes arrive as the single character U+00FC, and the call returns the HRESULT
  // it was given.
  EXPECT_EQ(com::SetThreadError(failure, "Wert \xC3\xBC" "ber", "Vendor.Driver.1", kIid), failure);

  com::ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  EXPECT_EQ(DescriptionOf(info.get()), u"Wert \u00FCber");
  com::Bstr source;
  ASSERT_EQ(info->GetSource(source.put()), S_OK);
  EXPECT_EQ(source.view(), u"Vendor.Driver.1");
  GUID guid{};
  ASSERT_EQ(info->GetGUID(&guid), S_OK);
  EXPECT_EQ(guid, kIid);

  com::SetThreadError(failure, "taken");
  // Taking the description empties the slot, so the next call returns an empty string.
  EXPECT_EQ(com::TakeThreadErrorDescription(), "taken");
  EXPECT_EQ(com::TakeThreadErrorDescription(), "");  // the slot is empty now
}

}  // namespace
