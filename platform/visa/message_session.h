// The session object the resource manager hands out: IVisaSession and IMessage over one
// transport, with one lock so that the driver and a client thread can share it.
#pragma once

#include <memory>
#include <string>

#include "platform/visa/transport.h"
#include "platform/visa/visacom.h"

namespace visa {

// A new session on an opened transport; `resource_name` is what get_ResourceName answers.
// Null when out of memory. A reply is the answer to its own command only: a read that
// ended at its count leaves the rest of its reply for the next read, and the next write
// (through IMessage or INarrowText) first reads that rest to its end and drops it, or
// clears the device where it does not come within the timeout. So does a read of a
// client's reply (one asked for by a write through IMessage or IDirectIO) that ended at
// the termination character before the reply's END, its rest read to END
// (Transport::DropRestAfterTerminator). After a read that failed
// (the connection lost aside), the next write first clears the device, unless a clear
// came between or a later read ended at the termination character or END; after a write
// that failed part-way (IoResult::maybe_taken included), too. After a write through IMessage that no read
// followed, the next write through INarrowText first drops what has arrived of replies
// (Transport::DropArrived), and from then on until a device clear each write through
// INarrowText first drops what the transport can without waiting (Transport::DropStray).
// The session also serves IDirectIO (read_end.h), the C interface's direct I/O.
com::ComPtr<IMessage> MakeMessageSession(std::string resource_name, std::unique_ptr<Transport> transport);

// The result a transport status stands for (S_OK for Ok).
HRESULT ResultOf(IoStatus status);

}  // namespace visa
