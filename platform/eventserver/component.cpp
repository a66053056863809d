// The component object, its class factory and its registration in the class table,
// done once when the library is loaded and again on request.
#include "platform/eventserver/component.h"

#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/safearray.h"
#include "platform/eventserver/recorder.h"

namespace eventserver {
namespace {

// The sources registered with the server, by cookie. The server stands for one
// service of the computer, so every component object shares them.
class SourceTable {
 public:
  // A cookie no other registration got in this process; 0 when they are used up.
  LONG Add(std::u16string sourceName) {
    std::lock_guard lock(mutex_);
    if (next_ == std::numeric_limits<LONG>::max()) return 0;
    LONG cookie = next_++;
    sources_.emplace(cookie, std::move(sourceName));
    return cookie;
  }
  bool Remove(LONG cookie) {
    std::lock_guard lock(mutex_);
    return sources_.erase(cookie) == 1;
  }
  bool Contains(LONG cookie) {
    std::lock_guard lock(mutex_);
    return sources_.count(cookie) == 1;
  }

 private:
  std::mutex mutex_;
  LONG next_ = 1;
  std::map<LONG, std::u16string> sources_;
};

SourceTable& Sources() {
  static SourceTable table;
  return table;
}

// The registration's description handed back in the four arrays: each holds the
// cookie, which is all a source could want to look up later.
com::SafeArrayPtr DescribeRegistration(LONG cookie) {
  com::SafeArrayPtr array(SafeArrayCreateVector(VT_I4, 0, 1));
  if (!array) return array;
  LONG index = 0;
  if (FAILED(SafeArrayPutElement(array.get(), &index, &cookie))) array.reset();
  return array;
}

class EventServer final : public com::ComObject<EventServer, IEventServer> {
 public:
  EventServer() { ObjectCreated(); }
  ~EventServer() override { ObjectDestroyed(); }

  HRESULT RegisterSource(LONG reserved1, LONG reserved2, LONG reserved3, BSTR name,
                         BSTR description, BSTR sourceName, SAFEARRAY** info1,
                         SAFEARRAY** info2, SAFEARRAY** info3, SAFEARRAY** info4,
                         LONG* cookie) override {
    RecordedCall call;
    call.operation = Operation::RegisterSource;
    call.reserved[0] = reserved1;
    call.reserved[1] = reserved2;
    call.reserved[2] = reserved3;
    call.name = com::BstrView(name);
    call.description = com::BstrView(description);
    call.sourceName = com::BstrView(sourceName);
    call.result = Register(call.sourceName, {info1, info2, info3, info4}, cookie, &call.cookie);
    HRESULT hr = call.result;
    Record(std::move(call));
    return hr;
  }

  HRESULT UnregisterSource(LONG cookie) override {
    RecordedCall call;
    call.operation = Operation::UnregisterSource;
    call.cookie = cookie;
    call.result = FailureOf(Operation::UnregisterSource);
    if (SUCCEEDED(call.result) && !Sources().Remove(cookie)) call.result = E_INVALIDARG;
    HRESULT hr = call.result;
    Record(std::move(call));
    return hr;
  }

  HRESULT PostEvent(DWORD levelFlags, LONG eventCode, BSTR text, LONG reserved,
                    LONG cookie) override {
    RecordedCall call;
    call.operation = Operation::PostEvent;
    call.levelFlags = levelFlags;
    call.eventCode = eventCode;
    call.text = com::BstrView(text);
    call.reserved[0] = reserved;
    call.cookie = cookie;
    call.result = FailureOf(Operation::PostEvent);
    if (SUCCEEDED(call.result) && !Sources().Contains(cookie)) call.result = E_INVALIDARG;
    HRESULT hr = call.result;
    Record(std::move(call));
    return hr;
  }

 private:
  struct Outputs {
    SAFEARRAY** arrays[4];
  };

  static HRESULT Register(const std::u16string& sourceName, Outputs out, LONG* cookie,
                          LONG* handedOut) {
    for (SAFEARRAY** array : out.arrays) {
      if (!array) return E_POINTER;
      *array = nullptr;
    }
    if (!cookie) return E_POINTER;
    if (HRESULT hr = FailureOf(Operation::RegisterSource); FAILED(hr)) return hr;

    LONG given = Sources().Add(sourceName);
    if (given == 0) return E_OUTOFMEMORY;
    com::SafeArrayPtr arrays[4];
    for (com::SafeArrayPtr& array : arrays) {
      array = DescribeRegistration(given);
      if (!array) {
        Sources().Remove(given);
        return E_OUTOFMEMORY;
      }
    }
    for (int i = 0; i < 4; ++i) *out.arrays[i] = arrays[i].Detach();
    *cookie = given;
    *handedOut = given;
    return S_OK;
  }
};

// Loading the library makes the component available, as installing it would.
const HRESULT registered_at_load = RegisterComponent();

}  // namespace

HRESULT RegisterComponent() { return com::RegisterSimpleClassFactory<EventServer>(CLSID_EventServer); }

HRESULT RevokeComponent() { return com::RevokeSimpleClassFactory(CLSID_EventServer); }

com::ComPtr<IEventServer> MakeEventServer() {
  com::ComPtr<EventServer> object = EventServer::Make();
  return com::ComPtr<IEventServer>(object.get());
}

}  // namespace eventserver
