// The resource manager: parses a resource name and opens a session on the transport
// of its kind.
#include <string>

#include "platform/com/errorinfo.h"
#include "platform/text/encoding.h"
#include "platform/visa/components.h"
#include "platform/visa/message_session.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/socket_transport.h"

namespace visa {
namespace {

HRESULT Fail(HRESULT hr, const std::string& description) {
  return com::SetThreadError(hr, description, kResourceManagerSource, IResourceManager::iid);
}

class ResourceManager final : public com::ComObject<ResourceManager, IResourceManager> {
 public:
  HRESULT Open(BSTR resourceName, LONG accessMode, LONG openTimeout, BSTR, IVisaSession** session) override {
    if (!session) return Fail(E_POINTER, "Open: the output session pointer is null");
    *session = nullptr;
    const std::string text = text::Utf16ToUtf8(com::BstrView(resourceName));
    ParsedResourceName parsed = ParseResourceName(text);
    if (parsed.status == ParsedResourceName::Status::Malformed) return Fail(kInvalidResourceName, parsed.error);
    if (!parsed.ok()) return Fail(kResourceNotFound, "Cannot open " + parsed.error);
    if (accessMode != kNoLock) {
      return Fail(kInvalidAccessMode, "Cannot open \"" + text + "\": access mode " + std::to_string(accessMode) +
                                          " is not supported (sessions are opened without a lock)");
    }
    if (openTimeout < kInfiniteTimeout) {
      return Fail(kUnsupportedTimeout, "Cannot open \"" + text + "\": the open timeout " +
                                           std::to_string(openTimeout) + " ms is not supported");
    }
    const ResourceName& name = parsed.name;
    if (name.interface_type != InterfaceType::Tcpip || name.resource_class != ResourceClass::Socket) {
      return Fail(kResourceNotFound, "Cannot open \"" + text + "\": " + name.Kind() +
                                         " resources are not supported (only TCPIP SOCKET is)");
    }
    IoResult result;
    auto transport = SocketTransport::Connect(name.host, name.port, openTimeout, result);
    if (!transport) return Fail(ResultOf(result.status), "Cannot open \"" + text + "\": " + result.detail);
    com::ComPtr<IMessage> message = MakeMessageSession(text, std::move(transport));
    if (!message) return Fail(E_OUTOFMEMORY, "Cannot open \"" + text + "\": out of memory");
    return message->QueryInterface(IVisaSession::iid, reinterpret_cast<void**>(session));
  }
};

}  // namespace

com::ComPtr<IResourceManager> MakeResourceManager() { return ResourceManager::Make(); }

}  // namespace visa
