// The driver object's link to the outside event server: the manager that connects and
// registers the driver as an event source at creation and disconnects at final release.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/eventserver/event_server.h"
#include "platform/text/format.h"

namespace vltq {

class CEventServerManager;

// The five event levels a source posts at, and the flags each sends to the server.
enum class EventLevel { First, Second, Third, Fourth, Fifth };
inline constexpr DWORD kEventLevelFlags[] = {
    0x10000000u,  // First
    0x20000000u,  // Second
    0x40000000u,  // Third
    0x80000000u,  // Fourth
    0x08000000u,  // Fifth
};
constexpr DWORD EventLevelFlags(EventLevel level) { return kEventLevelFlags[static_cast<size_t>(level)]; }

// The name and description the driver's source is registered under.
struct EventSourceDescriptor {
  const char16_t* name;
  const char16_t* description;
};

// An event source bound to its manager. This base registers nothing and posts nothing.
class CEventServerSource {
 public:
  static constexpr LONG kNoCookie = -1;

  explicit CEventServerSource(CEventServerManager* manager) : manager_(manager) {}
  virtual ~CEventServerSource() = default;
  CEventServerSource(const CEventServerSource&) = delete;
  CEventServerSource& operator=(const CEventServerSource&) = delete;

  virtual HRESULT Register() { return S_OK; }
  virtual HRESULT Unregister() { return S_OK; }

  // Posts one event: `format` and `args` are printf-style and checked against each
  // other; a mismatch posts nothing and answers E_INVALIDARG.
  template <class... Args>
  HRESULT Post(EventLevel level, LONG eventCode, std::string_view format, const Args&... args) {
    std::string text;
    try {
      text = text::Format(format, args...);
    } catch (const text::FormatError&) {
      return E_INVALIDARG;
    }
    return PostText(level, eventCode, text);
  }

  // Sends an already formatted event text (narrow, in the ANSI code page).
  virtual HRESULT PostText(EventLevel, LONG, std::string_view) { return S_OK; }

  LONG GetCookie() const { return cookie_; }
  CEventServerManager* GetManager() const { return manager_; }

 protected:
  LONG cookie_ = kNoCookie;
  CEventServerManager* manager_;
};

// The source the driver registers: posts at every level.
class CEventServerSourceAllLevels : public CEventServerSource {
 public:
  using CEventServerSource::CEventServerSource;

  // Registers the source under the manager's descriptor and source name and keeps the
  // cookie the server hands out. E_FAIL when the manager holds no event server.
  HRESULT Register() override;
  // Unregisters with the kept cookie, if there is one, and forgets it. S_OK when there
  // was nothing to unregister.
  HRESULT Unregister() override;
  // E_FAIL when the manager holds no event server; else the server's answer.
  HRESULT PostText(EventLevel level, LONG eventCode, std::string_view text) override;
};

// The event sink bound to its manager. The driver receives no events, so the sink's
// registration does nothing.
class CEventServerSink {
 public:
  explicit CEventServerSink(CEventServerManager* manager) : manager_(manager) {}
  virtual ~CEventServerSink() = default;
  CEventServerSink(const CEventServerSink&) = delete;
  CEventServerSink& operator=(const CEventServerSink&) = delete;

  virtual HRESULT Register() { return S_OK; }
  virtual HRESULT Unregister() { return S_OK; }

  LONG GetCookie() const { return cookie_; }
  CEventServerManager* GetManager() const { return manager_; }

 protected:
  LONG cookie_ = CEventServerSource::kNoCookie;
  CEventServerManager* manager_;
};

class CEventServerNoSink : public CEventServerSink {
 public:
  using CEventServerSink::CEventServerSink;
};

// Owns the connection, the source and the sink. A base of the driver object: started in
// its final construction, stopped in its final release; not thread-safe (those steps run
// on one thread). Destroying a started manager releases everything it holds.
class CEventServerManager {
 public:
  CEventServerManager() = default;
  virtual ~CEventServerManager() = default;
  CEventServerManager(const CEventServerManager&) = delete;
  CEventServerManager& operator=(const CEventServerManager&) = delete;

  // Connects to the event server and registers the source under `name` (narrow, ANSI
  // code page). S_OK, or E_FAIL when already connected or when any step fails; a failed
  // start leaves no connection, source or sink behind.
  HRESULT StartEventServer(std::string_view name);
  // Unregisters the sink and the source, then releases the connection and frees the
  // source and sink whatever the unregistration answered. Returns the unregistration's
  // result; E_FAIL when not connected.
  HRESULT StopEventServer();

  // The driver's source and sink; overridable so that a driver can supply its own.
  virtual std::unique_ptr<CEventServerSource> CreateSource();
  virtual std::unique_ptr<CEventServerSink> CreateSink();
  // Both texts "VelmoraTQ482X"; one static descriptor for the process.
  virtual const EventSourceDescriptor& GetSourceDescriptor() const;

  // The connection with a new reference (null when not connected).
  com::ComPtr<IEventServer> GetEventServer() const { return eventServer_; }
  CEventServerSource* GetSource() const { return source_.get(); }
  CEventServerSink* GetSink() const { return sink_.get(); }
  const std::string& GetSourceName() const { return sourceName_; }

 private:
  // Releases the connection and frees the sink and the source.
  void Disconnect();

  bool started_ = false;
  com::ComPtr<IEventServer> eventServer_;
  std::unique_ptr<CEventServerSource> source_;
  std::unique_ptr<CEventServerSink> sink_;
  std::string sourceName_;
};

}  // namespace vltq
