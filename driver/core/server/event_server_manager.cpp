// Connecting to the event server, registering the driver's source, posting events, and
// disconnecting again.
#include "driver/core/server/event_server_manager.h"

#include "driver/runtime/ansi.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

namespace vltq {

// ---- source ------------------------------------------------------------------------

HRESULT CEventServerSourceAllLevels::Register() {
  // The reference keeps the server alive for the call even if the link is dropped.
  com::ComPtr<IEventServer> server = manager_->GetEventServer();
  if (!server) return E_FAIL;
  const EventSourceDescriptor& descriptor = manager_->GetSourceDescriptor();
  com::Bstr name(descriptor.name);
  com::Bstr description(descriptor.description);
  com::Bstr sourceName = AnsiToBstr(manager_->GetSourceName());
  // The server describes the registration in four arrays the driver has no use for.
  com::SafeArrayPtr info1, info2, info3, info4;
  LONG cookie = kNoCookie;
  HRESULT hr = server->RegisterSource(0, 0, 0, name.get(), description.get(), sourceName.get(),
                                      info1.put(), info2.put(), info3.put(), info4.put(), &cookie);
  cookie_ = cookie;
  return hr;
}

HRESULT CEventServerSourceAllLevels::Unregister() {
  com::ComPtr<IEventServer> server = manager_->GetEventServer();
  if (!server) return E_FAIL;
  HRESULT hr = S_OK;
  if (cookie_ != kNoCookie) hr = server->UnregisterSource(cookie_);
  cookie_ = kNoCookie;
  return hr;
}

HRESULT CEventServerSourceAllLevels::PostText(EventLevel level, LONG eventCode, std::string_view text) {
  com::ComPtr<IEventServer> server = manager_->GetEventServer();
  if (!server) return E_FAIL;
  com::Bstr message = AnsiToBstr(text);
  return server->PostEvent(EventLevelFlags(level), eventCode, message.get(), 0, cookie_);
}

// ---- manager -----------------------------------------------------------------------

std::unique_ptr<CEventServerSource> CEventServerManager::CreateSource() {
  return std::make_unique<CEventServerSourceAllLevels>(this);
}

std::unique_ptr<CEventServerSink> CEventServerManager::CreateSink() {
  return std::make_unique<CEventServerNoSink>(this);
}

const EventSourceDescriptor& CEventServerManager::GetSourceDescriptor() const {
  static constexpr EventSourceDescriptor descriptor{u"VelmoraTQ482X", u"VelmoraTQ482X"};
  return descriptor;
}

HRESULT CEventServerManager::StartEventServer(std::string_view name) {
  if (eventServer_) return E_FAIL;

  started_ = true;
  source_ = CreateSource();
  sink_ = CreateSink();
  sourceName_ = std::string(name);

  HRESULT hr = CoCreateInstance(CLSID_EventServer, nullptr, CLSCTX_INPROC_SERVER, IEventServer::iid,
                                eventServer_.put_void());
  if (SUCCEEDED(hr) && !eventServer_) hr = E_POINTER;
  if (SUCCEEDED(hr) && (!source_ || !sink_)) hr = E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) hr = sink_->Register();
  if (SUCCEEDED(hr)) hr = source_->Register();
  if (SUCCEEDED(hr)) return S_OK;

  // Undo what got registered, then drop the source and sink even when the server was
  // never reached: a failed start must leave nothing behind.
  StopEventServer();
  Disconnect();
  return E_FAIL;
}

HRESULT CEventServerManager::StopEventServer() {
  if (!eventServer_) return E_FAIL;

  HRESULT hr = E_FAIL;
  if (started_) {
    hr = sink_ ? sink_->Unregister() : S_OK;
    if (SUCCEEDED(hr) && source_) hr = source_->Unregister();
  }
  Disconnect();
  return hr;
}

void CEventServerManager::Disconnect() {
  eventServer_.reset();
  sink_.reset();
  source_.reset();
}

}  // namespace vltq
