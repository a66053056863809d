// The event-server component's interface as clients see it: its class identifier and
// `IEventServer`, through which event sources register and post their events.
#pragma once

#include "platform/com/safearray.h"
#include "platform/com/unknown.h"

inline constexpr CLSID CLSID_EventServer = com::MakeGuid("07ADA726-FEC7-4F1E-9CAF-A481F454F340");

struct IEventServer : IUnknown {
  static constexpr IID iid = com::MakeGuid("04B5064D-A473-4BB0-BFD2-10CAD97AFAF2");

  // Registers an event source. The three leading numbers are reserved (callers pass 0).
  // On success the four arrays hold the server's description of the registration (the
  // caller owns and destroys them) and `cookie` a positive number naming the source in
  // later calls; on failure the arrays are null and `cookie` is left as it was.
  virtual HRESULT RegisterSource(LONG reserved1, LONG reserved2, LONG reserved3, BSTR name,
                                 BSTR description, BSTR sourceName, SAFEARRAY** info1,
                                 SAFEARRAY** info2, SAFEARRAY** info3, SAFEARRAY** info4,
                                 LONG* cookie) = 0;
  // E_INVALIDARG for a cookie that names no registered source.
  virtual HRESULT UnregisterSource(LONG cookie) = 0;
  // Posts one event of a registered source; `reserved` is 0.
  virtual HRESULT PostEvent(DWORD levelFlags, LONG eventCode, BSTR text, LONG reserved,
                            LONG cookie) = 0;
};
inline constexpr IID IID_IEventServer = IEventServer::iid;
