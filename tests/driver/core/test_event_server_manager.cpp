// The driver's event-server link against the event-server component: what a start and a
// stop send, the failed starts (which must leave nothing behind), and posting events.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/core/server/event_server_manager.h"
#include "platform/eventserver/component.h"
#include "platform/eventserver/recorder.h"

namespace vltq {
namespace {

using eventserver::Operation;
using eventserver::RecordedCall;

// Collects, in recorded order, the recorded calls of one operation so a test can count them or
// inspect their arguments; matching entries are moved into the result.
std::vector<RecordedCall> CallsOf(Operation operation) {
  std::vector<RecordedCall> out;
  for (RecordedCall& call : eventserver::RecordedCalls()) {
    if (call.operation == operation) out.push_back(std::move(call));
  }
  return out;
}

// A manager whose source or sink can be made impossible to create.
class TestManager : public CEventServerManager {
 public:
  // Either flag makes its override return nullptr instead of calling the base factory, so a start
  // can be made to fail at source or sink creation; the cases below expect no registration call
  // then.
  bool noSource = false;
  bool noSink = false;
  std::unique_ptr<CEventServerSource> CreateSource() override {
    return noSource ? nullptr : CEventServerManager::CreateSource();
  }
  std::unique_ptr<CEventServerSink> CreateSink() override {
    return noSink ? nullptr : CEventServerManager::CreateSink();
  }
};

// Checks the whole state a stopped or never-started manager must have: no server, no source, no
// sink, and the component counting no live objects, so a reference kept on any path shows up here.
void ExpectNothingHeld(const CEventServerManager& m) {
  EXPECT_FALSE(m.GetEventServer());
  EXPECT_EQ(m.GetSource(), nullptr);
  EXPECT_EQ(m.GetSink(), nullptr);
  EXPECT_EQ(eventserver::LiveObjects(), 0u) << "a reference to the event server was kept";
}

class EventServerLinkTest : public ::testing::Test {
 protected:
  // Registration must succeed before anything is recorded, and the record is cleared before
  // recording starts so each test sees only its own calls.
  void SetUp() override {
    ASSERT_EQ(eventserver::RegisterComponent(), S_OK);
    eventserver::ClearRecord();
    eventserver::SetRecording(true);
  }
  // Recording is switched off before clearing, and the component is registered again because some
  // tests revoke it, so the next test starts with it installed.
  void TearDown() override {
    eventserver::SetRecording(false);
    eventserver::ClearRecord();
    eventserver::RegisterComponent();
  }
};

TEST_F(EventServerLinkTest, StartRegistersTheDriverAndStopUnregistersIt) {
  {
    // The manager lives in an inner block so its destructor has run before the final check, which
    // therefore covers destruction as well as the explicit stop.
    CEventServerManager m;
    ASSERT_EQ(m.StartEventServer("VelmoraTQ482X"), S_OK);
    EXPECT_TRUE(m.GetEventServer());
    ASSERT_NE(m.GetSource(), nullptr);
    ASSERT_NE(m.GetSink(), nullptr);
    EXPECT_EQ(m.GetSourceName(), "VelmoraTQ482X");

    std::vector<RecordedCall> registered = CallsOf(Operation::RegisterSource);
    ASSERT_EQ(registered.size(), 1u);
    const RecordedCall& r = registered[0];
    EXPECT_EQ(r.reserved[0], 0);
    EXPECT_EQ(r.reserved[1], 0);
    EXPECT_EQ(r.reserved[2], 0);
    EXPECT_EQ(r.name, u"VelmoraTQ482X");
    EXPECT_EQ(r.description, u"VelmoraTQ482X");
    EXPECT_EQ(r.sourceName, u"VelmoraTQ482X");
    // The server hands out a positive cookie and the source keeps that same value; the
    // unregistration below must carry it back.
    EXPECT_GT(r.cookie, 0);
    EXPECT_EQ(m.GetSource()->GetCookie(), r.cookie);

    EXPECT_EQ(m.StopEventServer(), S_OK);
    std::vector<RecordedCall> unregistered = CallsOf(Operation::UnregisterSource);
    ASSERT_EQ(unregistered.size(), 1u);
    EXPECT_EQ(unregistered[0].cookie, r.cookie);
    EXPECT_EQ(unregistered[0].result, S_OK);
    ExpectNothingHeld(m);

    // A stop after a stop finds nothing to release and fails instead of unregistering again.
    EXPECT_EQ(m.StopEventServer(), E_FAIL) << "already stopped";
  }
  EXPECT_TRUE(CallsOf(Operation::PostEvent).empty()) << "the link itself posts nothing";
}

TEST_F(EventServerLinkTest, TheSourceNameTravelsAsLatin1) {
  CEventServerManager m;
  // The literal is split so that the hex escape ends after B5 and the 1 stays a character of its
  // own; the single byte 0xB5 must arrive as the code point U+00B5, one byte to one code point.
  ASSERT_EQ(m.StartEventServer("Gen\xB5" "1"), S_OK);
  EXPECT_EQ(CallsOf(Operation::RegisterSource).at(0).sourceName, u"Gen\u00B5" "1");
  EXPECT_EQ(m.StopEventServer(), S_OK);
}

TEST_F(EventServerLinkTest, ASecondStartFailsAndKeepsTheFirstLink) {
  CEventServerManager m;
  ASSERT_EQ(m.StartEventServer("VelmoraTQ482X"), S_OK);
  LONG cookie = m.GetSource()->GetCookie();
  // A second start is refused before any registration, so the first cookie and source name stay in
  // force and the stop below unregisters that first cookie.
  EXPECT_EQ(m.StartEventServer("Other"), E_FAIL);
  EXPECT_EQ(CallsOf(Operation::RegisterSource).size(), 1u);
  EXPECT_EQ(m.GetSource()->GetCookie(), cookie);
  EXPECT_EQ(m.GetSourceName(), "VelmoraTQ482X");
  EXPECT_EQ(m.StopEventServer(), S_OK);
  EXPECT_EQ(CallsOf(Operation::UnregisterSource).at(0).cookie, cookie);
}

TEST_F(EventServerLinkTest, StopWithoutStartFailsAndSendsNothing) {
  CEventServerManager m;
  // When nothing was started, not even an unregistration attempt reaches the server.
  EXPECT_EQ(m.StopEventServer(), E_FAIL);
  EXPECT_TRUE(eventserver::RecordedCalls().empty());
}

struct FailedStart {
  const char* what;
  std::function<void(TestManager&)> arrange;
  // How many RegisterSource calls the failed start makes: 1 only when the server refuses
  // registration, 0 when the component is missing or the source or sink cannot be made, so those
  // must stop the start before it registers.
  size_t registerCalls;
};

TEST_F(EventServerLinkTest, AFailedStartLeavesNoSourceSinkOrReference) {
  const FailedStart cases[] = {
      {"component not installed", [](TestManager&) { eventserver::RevokeComponent(); }, 0},
      {"registration refused",
       [](TestManager&) { eventserver::SetFailure(Operation::RegisterSource, E_ACCESSDENIED); }, 1},
      {"no source", [](TestManager& m) { m.noSource = true; }, 0},
      {"no sink", [](TestManager& m) { m.noSink = true; }, 0},
  };
  for (const FailedStart& c : cases) {
    SCOPED_TRACE(c.what);
    // The record is cleared for each case so the counts below belong to this case alone.
    eventserver::ClearRecord();
    {
      TestManager m;
      c.arrange(m);
      EXPECT_EQ(m.StartEventServer("VelmoraTQ482X"), E_FAIL);
      ExpectNothingHeld(m);
      EXPECT_EQ(CallsOf(Operation::RegisterSource).size(), c.registerCalls);
      EXPECT_TRUE(CallsOf(Operation::UnregisterSource).empty()) << "nothing was registered";
      // After a failed start there is nothing to stop, so this stop fails as it does on a fresh
      // manager.
      EXPECT_EQ(m.StopEventServer(), E_FAIL);

      // Once the cause is gone the same manager connects.
      eventserver::RegisterComponent();
      eventserver::ClearRecord();
      // Both flags are reset so neither override blocks creation on the retry.
      m.noSource = m.noSink = false;
      EXPECT_EQ(m.StartEventServer("VelmoraTQ482X"), S_OK);
      EXPECT_EQ(m.StopEventServer(), S_OK);
    }
    // The manager was destroyed at the end of the block, and the server object of the successful
    // retry must be gone with it.
    EXPECT_EQ(eventserver::LiveObjects(), 0u);
  }
}

TEST_F(EventServerLinkTest, AFailedUnregistrationIsReportedButEverythingIsReleased) {
  CEventServerManager m;
  ASSERT_EQ(m.StartEventServer("VelmoraTQ482X"), S_OK);
  eventserver::SetFailure(Operation::UnregisterSource, E_UNEXPECTED);
  // The stop returns the unregistration's own failure code, yet the server, source and sink are
  // still released.
  EXPECT_EQ(m.StopEventServer(), E_UNEXPECTED);
  ExpectNothingHeld(m);
}

TEST_F(EventServerLinkTest, ASourceWithoutCookieIsNotUnregisteredAgain) {
  CEventServerManager m;
  ASSERT_EQ(m.StartEventServer("VelmoraTQ482X"), S_OK);
  // Unregistering through the source directly sets its cookie to kNoCookie; the later stop then
  // sees no cookie and sends no second UnregisterSource, so only one is recorded.
  ASSERT_EQ(m.GetSource()->Unregister(), S_OK);
  EXPECT_EQ(m.GetSource()->GetCookie(), CEventServerSource::kNoCookie);
  EXPECT_EQ(m.StopEventServer(), S_OK);
  EXPECT_EQ(CallsOf(Operation::UnregisterSource).size(), 1u);
}

TEST_F(EventServerLinkTest, DestroyingAConnectedManagerReleasesTheServer) {
  {
    CEventServerManager m;
    ASSERT_EQ(m.StartEventServer("VelmoraTQ482X"), S_OK);
    // While connected the manager keeps exactly one server object alive; leaving the block
    // destroys it without a stop, and the count must still drop to zero.
    EXPECT_EQ(eventserver::LiveObjects(), 1u);
  }
  EXPECT_EQ(eventserver::LiveObjects(), 0u);
}

TEST_F(EventServerLinkTest, PostsReachTheServerWithTheirLevelFlagsAndText) {
  CEventServerManager m;
  ASSERT_EQ(m.StartEventServer("VelmoraTQ482X"), S_OK);
  CEventServerSource* source = m.GetSource();
  const LONG cookie = source->GetCookie();

  struct Case {
    EventLevel level;
    DWORD flags;
  };
  // Each level must map to its own flag value in the posted call; the recorded posts are checked
  // against these cases by index.
  const Case cases[] = {
      {EventLevel::First, 0x10000000u},  {EventLevel::Second, 0x20000000u}, {EventLevel::Third, 0x40000000u},
      {EventLevel::Fourth, 0x80000000u}, {EventLevel::Fifth, 0x08000000u},
  };
  // Codes 100 to 104 rise by one per post, so post i carries 100 + i and can be matched to case i.
  LONG code = 100;
  for (const Case& c : cases) {
    // The text is formatted printf-style before sending: "%s at %g Hz, %d%%" with "carrier", 1e9
    // and 5 yields the text expected below, %% giving one percent sign.
    EXPECT_EQ(source->Post(c.level, code++, "%s at %g Hz, %d%%", "carrier", 1e9, 5), S_OK);
  }
  // A text byte above 0x7F is widened like the source name: 0xB5 arrives as U+00B5.
  EXPECT_EQ(source->Post(EventLevel::First, 7, "\xB5s"), S_OK);

  std::vector<RecordedCall> posts = CallsOf(Operation::PostEvent);
  // Five level posts plus the one above make six.
  ASSERT_EQ(posts.size(), 6u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(posts[i].levelFlags, cases[i].flags);
    EXPECT_EQ(posts[i].eventCode, static_cast<LONG>(100 + i));
    EXPECT_EQ(posts[i].text, u"carrier at 1e+009 Hz, 5%");
    EXPECT_EQ(posts[i].reserved[0], 0);
    EXPECT_EQ(posts[i].cookie, cookie);
    EXPECT_EQ(posts[i].result, S_OK);
  }
  EXPECT_EQ(posts[5].text, u"\u00B5s");
  EXPECT_EQ(m.StopEventServer(), S_OK);
}

TEST_F(EventServerLinkTest, PostsThatCannotBeSentAreRefused) {
  CEventServerManager m;
  ASSERT_EQ(m.StartEventServer("VelmoraTQ482X"), S_OK);
  CEventServerSource* source = m.GetSource();
  // A conversion that does not match its argument, and a format asking for more arguments than
  // given, are both refused with E_INVALIDARG before anything is sent.
  EXPECT_EQ(source->Post(EventLevel::First, 1, "%d", "not a number"), E_INVALIDARG);
  EXPECT_EQ(source->Post(EventLevel::First, 1, "%d %d", 1), E_INVALIDARG);
  eventserver::SetFailure(Operation::PostEvent, E_ACCESSDENIED);
  EXPECT_EQ(source->Post(EventLevel::Second, 1, "x"), E_ACCESSDENIED);
  // Setting the failure back to S_OK lets later posts through again.
  eventserver::SetFailure(Operation::PostEvent, S_OK);
  EXPECT_EQ(CallsOf(Operation::PostEvent).size(), 1u) << "malformed posts send nothing";
  ASSERT_EQ(m.StopEventServer(), S_OK);

  // A source whose manager is no longer connected.
  CEventServerSourceAllLevels orphan(&m);
  // The source is tied to a manager that has stopped, so it can neither post nor register.
  EXPECT_EQ(orphan.Post(EventLevel::First, 1, "x"), E_FAIL);
  EXPECT_EQ(orphan.Register(), E_FAIL);
}

// The driver object connects in its final construction and disconnects in its final
// release; a start that fails makes the creation fail. A minimal object of that shape.
class DriverLikeObject final : public com::ComObject<DriverLikeObject, IUnknown>, public CEventServerManager {
 public:
  // Stops unconditionally and ignores the result; for an object whose start failed this is a stop
  // without a start, which fails and sends nothing.
  ~DriverLikeObject() override { StopEventServer(); }
  // Make gives the object its first reference; on a failed start the function returns early, that
  // reference goes with the ComPtr, the destructor runs, and *out is left as it was.
  static HRESULT Create(com::ComPtr<IUnknown>* out) {
    com::ComPtr<DriverLikeObject> object = Make();
    if (!object) return E_OUTOFMEMORY;
    if (HRESULT hr = object->StartEventServer("VelmoraTQ482X"); FAILED(hr)) return hr;
    *out = com::ComPtr<IUnknown>(static_cast<IUnknown*>(object.get()));
    return S_OK;
  }
};

TEST_F(EventServerLinkTest, AnObjectCreatedAndReleasedRegistersOnceAndPostsNothing) {
  com::ComPtr<IUnknown> object;
  ASSERT_EQ(DriverLikeObject::Create(&object), S_OK);
  // Dropping the only reference destroys the object, whose destructor sends the one unregistration
  // counted below.
  object = nullptr;
  EXPECT_EQ(CallsOf(Operation::RegisterSource).size(), 1u);
  EXPECT_EQ(CallsOf(Operation::UnregisterSource).size(), 1u);
  EXPECT_TRUE(CallsOf(Operation::PostEvent).empty());
  EXPECT_EQ(eventserver::LiveObjects(), 0u);

  eventserver::RevokeComponent();
  EXPECT_EQ(DriverLikeObject::Create(&object), E_FAIL);
  // object was cleared above and Create does not write it on failure, so it stays empty.
  EXPECT_FALSE(object);
  EXPECT_EQ(eventserver::LiveObjects(), 0u);
}

}  // namespace
}  // namespace vltq
