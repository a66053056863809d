// The event-server component: activation through the class table and its removal, what
// each operation records and answers, the failure switches, and cookies handed out to
// concurrent callers.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/eventserver/component.h"
#include "platform/eventserver/event_server.h"
#include "platform/eventserver/recorder.h"

namespace eventserver {
namespace {

// Every test starts with the component registered, its record empty and recording on. It ends by
// registering the component again and checking that no component object outlived the test.
class EventServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterComponent(), S_OK);
    ClearRecord();
    // Recording is on by default; a test that wants nothing kept turns it off itself.
    SetRecording(true);
  }
  void TearDown() override {
    SetRecording(false);
    ClearRecord();
    // Registers again in case the test revoked the component, so the next SetUp finds it
    // registered; the result is not checked here.
    RegisterComponent();
    // By now every ComPtr of the test body has gone, so any object still alive was leaked by the
    // test.
    EXPECT_EQ(LiveObjects(), 0u) << "a test kept a reference to the component";
  }

  // Gives a null pointer, with a failed expectation, when activation fails, so callers check it
  // before use.
  static com::ComPtr<IEventServer> Create() {
    com::ComPtr<IEventServer> server;
    EXPECT_EQ(CoCreateInstance(CLSID_EventServer, nullptr, CLSCTX_INPROC_SERVER, IEventServer::iid,
                               server.put_void()),
              S_OK);
    return server;
  }

  // Registers a source and returns the cookie (0 when the call failed).
  static LONG RegisterAs(IEventServer* server, std::u16string_view sourceName, HRESULT* result = nullptr) {
    com::Bstr name(u"Name"), description(u"Description"), source(sourceName);
    com::SafeArrayPtr a, b, c, d;
    // A failed call leaves the cookie untouched, as the failure-switch test checks, so the 0 set
    // here is what a failure returns.
    LONG cookie = 0;
    HRESULT hr = server->RegisterSource(0, 0, 0, name.get(), description.get(), source.get(), a.put(),
                                        b.put(), c.put(), d.put(), &cookie);
    if (result) *result = hr;
    return cookie;
  }
};

TEST_F(EventServerTest, LoadingTheLibraryRegistersItAndRevokingRemovesIt) {
  // Loading registered it; a second registration changes nothing.
  EXPECT_EQ(RegisterComponent(), S_OK);
  com::ComPtr<IUnknown> unknown;
  ASSERT_EQ(CoCreateInstance(CLSID_EventServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             unknown.put_void()),
            S_OK);
  com::ComPtr<IEventServer> server;
  EXPECT_EQ(unknown.As(server), S_OK);
  // One object stands behind both interface pointers: LiveObjects counts objects, not references.
  EXPECT_EQ(LiveObjects(), 1u);
  server = nullptr;
  unknown = nullptr;
  EXPECT_EQ(LiveObjects(), 0u);

  EXPECT_EQ(RevokeComponent(), S_OK);
  // Revoking an already revoked component also succeeds.
  EXPECT_EQ(RevokeComponent(), S_OK);
  EXPECT_EQ(CoCreateInstance(CLSID_EventServer, nullptr, CLSCTX_INPROC_SERVER, IEventServer::iid,
                             server.put_void()),
            REGDB_E_CLASSNOTREG);
  // A failed activation leaves the output pointer null.
  EXPECT_FALSE(server);

  EXPECT_EQ(RegisterComponent(), S_OK);
  EXPECT_TRUE(Create());
}

TEST_F(EventServerTest, RecordsEachOperationWithItsArgumentsAndCookie) {
  com::ComPtr<IEventServer> server = Create();
  ASSERT_TRUE(server);

  com::Bstr name(u"N"), description(u"D"), source(u"S\u00e9");
  com::SafeArrayPtr arrays[4];
  // Starts at -1 so a cookie set by the call can be told apart.
  LONG cookie = -1;
  ASSERT_EQ(server->RegisterSource(1, 2, 3, name.get(), description.get(), source.get(), arrays[0].put(),
                                   arrays[1].put(), arrays[2].put(), arrays[3].put(), &cookie),
            S_OK);
  EXPECT_GT(cookie, 0);
  for (const com::SafeArrayPtr& array : arrays) EXPECT_TRUE(array) << "the caller gets arrays to destroy";

  com::Bstr text(u"Hello");
  // The top bit of levelFlags is set, so the record shows the flags come back unchanged as
  // unsigned.
  EXPECT_EQ(server->PostEvent(0x80000000u, 42, text.get(), 0, cookie), S_OK);
  EXPECT_EQ(server->UnregisterSource(cookie), S_OK);

  // The record holds one entry per call, in call order, with its arguments, cookie and result.
  std::vector<RecordedCall> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].operation, Operation::RegisterSource);
  EXPECT_EQ(calls[0].result, S_OK);
  EXPECT_EQ(calls[0].cookie, cookie);
  EXPECT_EQ(calls[0].reserved[0], 1);
  EXPECT_EQ(calls[0].reserved[1], 2);
  EXPECT_EQ(calls[0].reserved[2], 3);
  EXPECT_EQ(calls[0].name, u"N");
  EXPECT_EQ(calls[0].description, u"D");
  // The non-ASCII character must survive into the record unchanged.
  EXPECT_EQ(calls[0].sourceName, u"S\u00e9");

  EXPECT_EQ(calls[1].operation, Operation::PostEvent);
  EXPECT_EQ(calls[1].levelFlags, 0x80000000u);
  EXPECT_EQ(calls[1].eventCode, 42);
  EXPECT_EQ(calls[1].text, u"Hello");
  EXPECT_EQ(calls[1].cookie, cookie);

  EXPECT_EQ(calls[2].operation, Operation::UnregisterSource);
  EXPECT_EQ(calls[2].cookie, cookie);
  EXPECT_EQ(calls[2].result, S_OK);

  ClearRecord();
  EXPECT_TRUE(RecordedCalls().empty());
}

// Only a test that asks keeps a record: a client that registers and unregisters for
// every session keeps nothing per session, however many it opens.
TEST_F(EventServerTest, CallsAreKeptOnlyWhileRecordingIsOn) {
  com::ComPtr<IEventServer> server = Create();
  ASSERT_TRUE(server);
  // Turned off before the loop, so none of the 300 calls may leave an entry.
  SetRecording(false);
  for (int i = 0; i < 100; ++i) {
    const LONG cookie = RegisterAs(server.get(), u"session");
    ASSERT_GT(cookie, 0);
    com::Bstr text(u"event");
    EXPECT_EQ(server->PostEvent(0, 1, text.get(), 0, cookie), S_OK);
    EXPECT_EQ(server->UnregisterSource(cookie), S_OK);
  }
  EXPECT_TRUE(RecordedCalls().empty());

  SetRecording(true);
  // The registration inside runs first, so the two entries are the register and then the
  // unregister.
  EXPECT_EQ(server->UnregisterSource(RegisterAs(server.get(), u"seen")), S_OK);
  EXPECT_EQ(RecordedCalls().size(), 2u);
}

TEST_F(EventServerTest, CookiesNameOnlyRegisteredSources) {
  com::ComPtr<IEventServer> server = Create();
  ASSERT_TRUE(server);
  LONG first = RegisterAs(server.get(), u"one");
  LONG second = RegisterAs(server.get(), u"two");
  EXPECT_GT(first, 0);
  EXPECT_GT(second, 0);
  EXPECT_NE(first, second);

  com::Bstr text(u"x");
  EXPECT_EQ(server->UnregisterSource(first), S_OK);
  // After the first unregister, the cookie names nothing, so both a second unregister and a post
  // through it are refused.
  EXPECT_EQ(server->UnregisterSource(first), E_INVALIDARG) << "already gone";
  EXPECT_EQ(server->PostEvent(0x10000000u, 1, text.get(), 0, first), E_INVALIDARG);
  // -1 names no source, since cookies are positive.
  EXPECT_EQ(server->UnregisterSource(-1), E_INVALIDARG);
  // Another object of the component sees the same sources.
  com::ComPtr<IEventServer> other = Create();
  EXPECT_EQ(other->PostEvent(0x10000000u, 1, text.get(), 0, second), S_OK);
  EXPECT_EQ(other->UnregisterSource(second), S_OK);
}

TEST_F(EventServerTest, FailureSwitchesFailTheOperationWithoutEffect) {
  com::ComPtr<IEventServer> server = Create();
  ASSERT_TRUE(server);

  // While the switch is set, RegisterSource answers E_ACCESSDENIED and sets none of its outputs,
  // but the call is still recorded.
  SetFailure(Operation::RegisterSource, E_ACCESSDENIED);
  com::Bstr name(u"N"), description(u"D"), source(u"S");
  SAFEARRAY* arrays[4] = {};
  LONG cookie = -1;
  EXPECT_EQ(server->RegisterSource(0, 0, 0, name.get(), description.get(), source.get(), &arrays[0],
                                   &arrays[1], &arrays[2], &arrays[3], &cookie),
            E_ACCESSDENIED);
  EXPECT_EQ(cookie, -1) << "no cookie on failure";
  for (SAFEARRAY* array : arrays) EXPECT_EQ(array, nullptr);
  ASSERT_EQ(RecordedCalls().size(), 1u);
  EXPECT_EQ(RecordedCalls()[0].result, E_ACCESSDENIED);
  EXPECT_EQ(RecordedCalls()[0].cookie, -1);
  // Setting S_OK turns the switch off again.
  SetFailure(Operation::RegisterSource, S_OK);

  LONG registered = RegisterAs(server.get(), u"S");
  ASSERT_GT(registered, 0);
  SetFailure(Operation::UnregisterSource, E_UNEXPECTED);
  EXPECT_EQ(server->UnregisterSource(registered), E_UNEXPECTED);
  ClearRecord();  // turns the switch off too
  EXPECT_EQ(server->UnregisterSource(registered), S_OK) << "the failed call left the source registered";
}

TEST_F(EventServerTest, MissingOutputsAreRefused) {
  com::ComPtr<IEventServer> server = Create();
  com::Bstr source(u"S");
  SAFEARRAY* a = nullptr;
  LONG cookie = -1;
  // Each call leaves out one output: first the third array, then the cookie.
  EXPECT_EQ(server->RegisterSource(0, 0, 0, nullptr, nullptr, source.get(), &a, &a, nullptr, &a, &cookie),
            E_POINTER);
  EXPECT_EQ(server->RegisterSource(0, 0, 0, nullptr, nullptr, source.get(), &a, &a, &a, &a, nullptr),
            E_POINTER);
  EXPECT_EQ(RecordedCalls().size(), 2u) << "refused calls are recorded too";
}

TEST_F(EventServerTest, ConcurrentRegistrationsGetDistinctCookiesAndAreAllRecorded) {
  constexpr int kPerThread = 200;
  // One vector per thread, so the threads never push to a shared container.
  std::vector<LONG> cookies[2];
  auto work = [&](int t) {
    // Each thread activates its own object, while both register into the same sources.
    com::ComPtr<IEventServer> server = Create();
    for (int i = 0; i < kPerThread; ++i) cookies[t].push_back(RegisterAs(server.get(), u"s"));
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();

  std::set<LONG> all;
  for (const auto& list : cookies) {
    for (LONG c : list) {
      EXPECT_GT(c, 0);
      all.insert(c);
    }
  }
  // 2 threads × 200 registrations must give 400 distinct cookies.
  EXPECT_EQ(all.size(), 2u * kPerThread);
  // Recording was on from SetUp, so all 400 registrations are recorded despite the concurrency.
  EXPECT_EQ(RecordedCalls().size(), 2u * kPerThread);

  com::ComPtr<IEventServer> server = Create();
  // Unregistering every cookie through a third object also shows each one names a live source.
  for (LONG c : all) EXPECT_EQ(server->UnregisterSource(c), S_OK);
}

}  // namespace
}  // namespace eventserver
