// The resource manager: parses a resource name and opens a session on the transport
// of its kind, which one table names.
#include <iterator>
#include <mutex>
#include <string>

#include "platform/com/errorinfo.h"
#include "platform/text/encoding.h"
#include "platform/visa/components.h"
#include "platform/visa/gpib_transport.h"
#include "platform/visa/message_session.h"
#include "platform/visa/open_failure.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/socket_transport.h"
#include "platform/visa/vxi11_transport.h"

namespace visa {
namespace {

// Records the failure on the thread's error object, with the resource manager as source and
// IResourceManager as the interface, and hands back what SetThreadError returns, so each failing
// path of Open is a single return.
HRESULT Fail(HRESULT hr, const std::string& description) {
  return com::SetThreadError(hr, description, kResourceManagerSource, IResourceManager::iid);
}

// Opens the transport of one resource kind; null with `result` saying why.
using OpenTransport = std::unique_ptr<Transport> (*)(const ResourceName& name, int32_t open_timeout_ms,
                                                     std::string_view options, IoResult& result);

// A raw socket takes no options: only the parsed host and port reach the connect.
std::unique_ptr<Transport> OpenSocket(const ResourceName& name, int32_t open_timeout_ms, std::string_view,
                                      IoResult& result) {
  return SocketTransport::Connect(name.host, name.port, open_timeout_ms, result);
}

// The only opener that passes the Open call's options on.
std::unique_ptr<Transport> OpenVxi11(const ResourceName& name, int32_t open_timeout_ms, std::string_view options,
                                     IoResult& result) {
  return Vxi11Transport::Open(name.host, name.device, options, open_timeout_ms, result);
}

// GPIB takes no options either; the whole parsed name goes to GpibTransport::Open.
std::unique_ptr<Transport> OpenGpib(const ResourceName& name, int32_t open_timeout_ms, std::string_view,
                                    IoResult& result) {
  return GpibTransport::Open(name, open_timeout_ms, result);
}

// One resource kind, matched on both interface type and class, and the function that opens its
// transport.
struct TransportRow {
  InterfaceType interface_type;
  ResourceClass resource_class;
  OpenTransport open;
};

// The resource kinds with a transport.
constexpr TransportRow kTransports[] = {
    {InterfaceType::Tcpip, ResourceClass::Socket, OpenSocket},
    {InterfaceType::Tcpip, ResourceClass::Instr, OpenVxi11},
    {InterfaceType::Gpib, ResourceClass::Instr, OpenGpib},
};

// Returns the opener of the first row whose interface type and class both match; null when no row
// does, which Open reports as kResourceNotFound.
OpenTransport FindTransport(const ResourceName& name) {
  for (const TransportRow& row : kTransports) {
    if (row.interface_type == name.interface_type && row.resource_class == name.resource_class) return row.open;
  }
  return nullptr;
}

class ResourceManager final : public com::ComObject<ResourceManager, IResourceManager, IOpenFailure> {
 public:
  HRESULT Open(BSTR resourceName, LONG accessMode, LONG openTimeout, BSTR options, IVisaSession** session) override {
    if (!session) return Fail(E_POINTER, "Open: the output session pointer is null");
    *session = nullptr;
    // Cleared first so that GetOpenFailureReason never reports an earlier Open's reason; only a
    // failed transport open at the end sets a new one.
    Remember({});
    const std::string text = text::Utf16ToUtf8(com::BstrView(resourceName));
    ParsedResourceName parsed = ParseResourceName(text);
    // A Malformed parse maps to kInvalidResourceName, any other non-Ok status (an unknown
    // interface) to kResourceNotFound; the parser's error already quotes the name.
    if (parsed.status == ParsedResourceName::Status::Malformed) return Fail(kInvalidResourceName, parsed.error);
    if (!parsed.ok()) return Fail(kResourceNotFound, "Cannot open " + parsed.error);
    if (accessMode != kNoLock) {
      return Fail(kInvalidAccessMode, "Cannot open \"" + text + "\": access mode " + std::to_string(accessMode) +
                                          " is not supported (sessions are opened without a lock)");
    }
    // Any timeout from kInfiniteTimeout upward passes on to the opener; only values below it are
    // refused.
    if (openTimeout < kInfiniteTimeout) {
      return Fail(kUnsupportedTimeout, "Cannot open \"" + text + "\": the open timeout " +
                                           std::to_string(openTimeout) + " ms is not supported");
    }
    const ResourceName& name = parsed.name;
    OpenTransport open = FindTransport(name);
    if (!open) {
      return Fail(kResourceNotFound, "Cannot open \"" + text + "\": " + name.Kind() +
                                         " resources are not supported (only TCPIP SOCKET, TCPIP INSTR and GPIB INSTR are)");
    }
    IoResult result;
    // The options arrive as UTF-16 and go to the opener as UTF-8.
    auto transport = open(name, openTimeout, text::Utf16ToUtf8(com::BstrView(options)), result);
    if (!transport) {
      // Kept for GetOpenFailureReason, alongside the error object; ResultOf turns the transport's
      // status into Open's result.
      Remember(result.reason);
      return Fail(ResultOf(result.status), "Cannot open \"" + text + "\": " + result.detail);
    }
    // The session is named with the text as the caller wrote it, not its canonical form.
    com::ComPtr<IMessage> message = MakeMessageSession(text, std::move(transport));
    if (!message) return Fail(E_OUTOFMEMORY, "Cannot open \"" + text + "\": out of memory");
    // Open's result is that of the QueryInterface, which fills *session.
    return message->QueryInterface(IVisaSession::iid, reinterpret_cast<void**>(session));
  }

  HRESULT GetOpenFailureReason(std::string* reason) override {
    if (!reason) return E_POINTER;
    // Remember takes the same mutex, so a read here and an Open on another thread never interleave
    // on reason_.
    std::lock_guard lock(mutex_);
    *reason = reason_;
    return S_OK;
  }

 private:
  void Remember(std::string reason) {
    std::lock_guard lock(mutex_);
    reason_ = std::move(reason);
  }

  std::mutex mutex_;
  std::string reason_;  // of the last Open, when it failed
};

}  // namespace

com::ComPtr<IResourceManager> MakeResourceManager() { return ResourceManager::Make(); }

}  // namespace visa
