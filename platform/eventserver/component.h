// The event-server component: the object behind IEventServer, which keeps the
// registered sources and records every call, and its entry in the class table.
#pragma once

#include "platform/com/unknown.h"
#include "platform/eventserver/event_server.h"

namespace eventserver {

// Puts the component into the process's class table. Loading the library already did
// this; calling it again does no harm. Returns the class table's answer.
HRESULT RegisterComponent();
// Takes the component out of the class table, so that creating it fails as on a
// computer where it is not installed. Calling it again does no harm (S_OK).
HRESULT RevokeComponent();

// A new component object, as its class factory makes it (null when out of memory).
com::ComPtr<IEventServer> MakeEventServer();

}  // namespace eventserver
