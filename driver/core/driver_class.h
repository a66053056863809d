// The driver session: the object-model node with its managers, the root with the IVI
// session state, and the driver class with the lock and every implementation hook. Hook
// sources include this header only; the interfaces themselves live in driver_object.h.
#pragma once

#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/classcompliant/named_list.h"
#include "driver/core/call_context.h"
#include "driver/core/coercion_log.h"
#include "driver/core/server/event_server_manager.h"
#include "driver/instrument/shadow_state.h"
#include "driver/io/command_manager.h"
#include "driver/io/io_manager.h"
#include "driver/io/visacom_provider.h"
#include "driver/runtime/attributes/cache.h"
#include "driver/runtime/attributes/enum_commands.h"
#include "driver/runtime/attributes/model_source.h"
#include "driver/runtime/errors/error_manager.h"
#include "driver/runtime/trace/method_trace.h"
#include "driver/runtime/trace/trace_owner.h"
#include "idl/VelmoraTQ482X.h"
#include "platform/com/variant.h"

struct IIviConfigStore;
namespace ivi {
struct DataComponent;
struct DriverSession;
struct SoftwareModule;
}  // namespace ivi

namespace vltq {

inline constexpr CLSID CLSID_VelmoraTQ482X = com::MakeGuid("BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC");
inline constexpr char kDriverIdentifier[] = "VelmoraTQ482X";

// An error the instrument status check found, kept for ErrorQuery.
struct InstrumentStatusEntry {
  LONG code = 0;
  std::string text;
};

// The six IVI session settings, in their documented order.
struct SessionFlags {
  bool Cache = true;
  bool InterchangeCheck = false;
  bool QueryInstrumentStatus = false;
  bool RangeCheck = true;
  bool RecordCoercions = false;
  bool Simulate = false;
};

// A node of the object model: the driver object is its own (and only) node.
class CObjectModelNodeBase : public IInstrumentModelSource, public IIOSessionState {
 public:
  virtual ~CObjectModelNodeBase() = default;

  virtual void ResetObjectModel() = 0;
  virtual void ResetDriverState() = 0;
  virtual std::string GetName() const = 0;
  virtual void SetName(std::string_view name) = 0;
  virtual bool IsChildNode() const = 0;
  virtual std::string GetInitOption(std::string_view name) const = 0;
  virtual std::string GetDriverSetupOption(std::string_view name) const = 0;
  virtual bool GetInitialSettingBool(std::string_view name, VARIANT_BOOL* out) const = 0;
  virtual bool GetInitialSettingDouble(std::string_view name, double* out) const = 0;
  virtual bool GetInitialSettingLong(std::string_view name, LONG* out) const = 0;
  virtual bool GetInitialSettingString(std::string_view name, std::string* out) const = 0;
  virtual bool GetInitialSetting(std::string_view name, VARIANT* out) const = 0;
  virtual std::string GetPhysicalName(std::string_view virtualName) const = 0;
  virtual std::string GetVirtualName(std::string_view physicalName) const = 0;
  std::string GetInstrumentModel() const override = 0;
  virtual bool GetModelFamily() const = 0;
  virtual bool IsModelFamily(std::string_view family) const = 0;
  virtual bool IsModel(std::string_view name) const = 0;
  virtual bool IsModelInFamily(std::string_view model, std::string_view family) const = 0;
  virtual bool IsInitialized() const = 0;
  virtual bool GetCache() const = 0;
  virtual bool GetInterchangeCheck() const = 0;
  bool GetQueryInstrumentStatus() const override = 0;
  virtual bool GetRangeCheck() const = 0;
  virtual bool GetRecordCoercions() const = 0;
  virtual bool GetSimulate() const = 0;
  virtual std::string GetIoResourceDescriptor() const = 0;
  virtual std::string GetHostProcessName() const = 0;
  virtual std::string GetIoLibraryName() const = 0;
  virtual void InitializeNode(CObjectModelNodeBase* root, CObjectModelNodeBase* parent) = 0;
  virtual void ReleaseNode() = 0;
  virtual CObjectModelNodeBase* GetRoot() const = 0;
  virtual void SetRoot(CObjectModelNodeBase* node) = 0;
  virtual CObjectModelNodeBase* GetParent() const = 0;
  virtual void SetParent(CObjectModelNodeBase* node) = 0;

  // The COM reference the node links hold (the driver object's controlling unknown).
  virtual ULONG NodeAddRef() = 0;
  virtual ULONG NodeRelease() = 0;
};

// The node with its managers. Session state it reports lives in the root (below); the
// node reads it through the root's accessors.
class CObjectModelNode : public CObjectModelNodeBase,
                         public CErrorManager,
                         public CDriverIOManager,
                         public CEventServerManager,
                         public CEnumCommandManager,
                         public CCacheManager,
                         public CCallContextManager,
                         public CCoercionLogManager,
                         public CTraceManager {
 public:
  CObjectModelNode() : CEnumCommandManager(static_cast<const IInstrumentModelSource&>(*this)) {}
  ~CObjectModelNode() override;

  void ResetObjectModel() override;
  void ResetDriverState() override {}
  std::string GetName() const override { return name_; }
  void SetName(std::string_view name) override { name_ = name; }
  bool IsChildNode() const override { return root_ != static_cast<const CObjectModelNodeBase*>(this); }
  bool GetModelFamily() const override;
  bool IsModelFamily(std::string_view family) const override;
  bool IsModel(std::string_view name) const override;
  bool IsModelInFamily(std::string_view model, std::string_view family) const override;
  void InitializeNode(CObjectModelNodeBase* root, CObjectModelNodeBase* parent) override;
  void ReleaseNode() override;
  CObjectModelNodeBase* GetRoot() const override { return root_; }
  void SetRoot(CObjectModelNodeBase* node) override;
  CObjectModelNodeBase* GetParent() const override { return parent_; }
  void SetParent(CObjectModelNodeBase* node) override;

 private:
  std::string name_;
  CObjectModelNodeBase* root_ = nullptr;
  CObjectModelNodeBase* parent_ = nullptr;
};

// The root node: the IVI session state of the driver object.
// The provider comes first: the driver object is its own instrument I/O provider.
class CObjectModelRootNodeBase : public CVisaComIOProvider, public CObjectModelNode {
 public:
  CObjectModelRootNodeBase();

  // Instrument code talks to the instrument through the I/O manager, never the provider.
  using CDriverIOManager::PollInstrumentErrors, CDriverIOManager::DeviceClear, CDriverIOManager::ReadSTB,
      CDriverIOManager::SetIOTimeout, CDriverIOManager::GetIOTimeout, CDriverIOManager::IsTimeout,
      CDriverIOManager::InstrQuery, CDriverIOManager::InstrRead, CDriverIOManager::InstrWrite,
      CDriverIOManager::InstrWriteNoPoll, CDriverIOManager::FormattedWriteString,
      CDriverIOManager::FormattedWriteNumber, CDriverIOManager::FormattedWriteList,
      CDriverIOManager::FormattedWriteIEEEBlock, CDriverIOManager::FormattedReadString,
      CDriverIOManager::FormattedReadNumber, CDriverIOManager::FormattedReadList,
      CDriverIOManager::FormattedReadIEEEBlock, CDriverIOManager::FormattedFlushWrite,
      CDriverIOManager::FormattedFlushRead, CDriverIOManager::FormattedSetBufferSize,
      CDriverIOManager::SetTrailingForReads;
  [[gnu::hot]] CDriverIOProvider& IOProvider() override { return *this; }
  [[gnu::hot]] CTraceManager& IOTraceManager() override { return *this; }
  CErrorManagerBase& IOErrorManager() override { return *this; }
  const CEnumCommandManager& IOEnumCommands() override { return *this; }
  IIOSessionState& IOSession() override { return *this; }
  HRESULT GetIOLibraryName(std::string* name) override {
    if (!name) return E_POINTER;
    *name = GetIoLibraryName();
    return S_OK;
  }

  std::string GetInitOption(std::string_view name) const override;
  std::string GetDriverSetupOption(std::string_view name) const override;
  bool GetInitialSettingBool(std::string_view name, VARIANT_BOOL* out) const override;
  bool GetInitialSettingDouble(std::string_view name, double* out) const override;
  bool GetInitialSettingLong(std::string_view name, LONG* out) const override;
  bool GetInitialSettingString(std::string_view name, std::string* out) const override;
  bool GetInitialSetting(std::string_view name, VARIANT* out) const override;
  std::string GetPhysicalName(std::string_view virtualName) const override;
  std::string GetVirtualName(std::string_view physicalName) const override;
  std::string GetInstrumentModel() const override { return initialized_ ? instrumentModel_ : std::string(); }
  bool IsInitialized() const override { return initialized_; }
  bool GetCache() const override { return flags_.Cache; }
  bool GetInterchangeCheck() const override { return flags_.InterchangeCheck; }
  bool GetQueryInstrumentStatus() const override { return flags_.QueryInstrumentStatus; }
  bool GetRangeCheck() const override { return flags_.RangeCheck; }
  bool GetRecordCoercions() const override { return flags_.RecordCoercions; }
  bool GetSimulate() const override { return flags_.Simulate; }
  std::string GetIoResourceDescriptor() const override { return ioResourceDescriptor_; }
  std::string GetHostProcessName() const override { return hostProcessName_; }
  std::string GetIoLibraryName() const override { return "visa32.dll"; }

  // Root operations.
  virtual std::string GetSerialNumber() const { return serialNumber_; }
  virtual std::string GetDriverIdentifier() const { return kDriverIdentifier; }
  virtual LONG GetSpecificationMajorVersion() const { return 1; }
  virtual LONG GetSpecificationMinorVersion() const { return 1; }

 protected:
  SessionFlags flags_;
  SessionFlags savedFlags_;
  bool initialized_ = false;
  bool identityKnown_ = false;
  std::string optionString_;
  std::string logicalName_;
  std::string ioResourceDescriptor_;
  std::string driverSetup_;
  std::string instrumentManufacturer_;
  std::string instrumentModel_;
  std::string serialNumber_;
  std::string firmwareRevision_;
  std::string identityReply_;
  std::map<std::string, std::string> initOptions_;        // lower-case name -> value
  std::map<std::string, std::string> driverSetupOptions_; // lower-case name -> value
  std::map<std::string, com::Variant> initialSettings_;   // lower-case name -> value
  std::map<std::string, std::string> virtualToPhysical_;  // lower-case virtual -> physical
  std::map<std::string, std::string> physicalToVirtual_;  // lower-case physical -> virtual
  std::string hostProcessName_;

  IIOSessionState* OwnerSession() override { return this; }
  CErrorManagerBase* OwnerErrors() override { return this; }
};

// The driver base: owns the trace owner.
class CDriver : public CObjectModelRootNodeBase {
 public:
  CDriver() { AttachTracer(&traceOwner_); }
  CTraceOwner& TraceOwner() { return traceOwner_; }

 private:
  CTraceOwner traceOwner_;
};

// The driver class: the object lock, the driver-tracked state, the inherent session
// operations and one virtual hook per interface member (declared by the generated
// family headers; a family's source defines those its rows mark, the rest are
// generated). The COM identity is added by CObjectModelRootNode.
class VelmoraTQ482X : public CDriver {
 public:
  VelmoraTQ482X() = default;
  ~VelmoraTQ482X() override = default;

  std::recursive_mutex& ObjectLock() { return lock_; }
  NamedListTable& NamedLists() { return namedLists_; }
  const InstrumentShadowState& ShadowState() const { return shadow_; }

  // The driver-tracked settings to their reset values; the named lists stay.
  void ResetDriverState() override;
  // The instrument's own status check after each polling transfer, in place of the
  // provider's generic one (the I/O manager's form runs it too).
  HRESULT PollInstrumentErrors() override;

  // The implementation hooks.
#include "driver/VelmoraTQ482X.hooks.h"

  // The whole answer of a member the instruments have no counterpart for: `message` (the
  // method or the property form) naming the member. No argument is read, no output
  // written, nothing sent or stored; the generated hooks of the not-supported table call it.
  HRESULT ReportNotSupported(int32_t message, std::string_view member) { return ReportError(message, {member}); }

  // The driver's fixed texts.
  static std::string_view GetDriverDescription();
  static std::string_view GetDriverRevision();
  static std::string_view GetDriverVendor();
  static std::string_view GetGroupCapabilities();
  static std::string_view GetHelpFileName() { return "VelmoraTQ482X.chm"; }
  static std::string_view GetTrueResponse() { return "1"; }
  static std::string_view GetFalseResponse() { return "0"; }

  // Session operations Initialize runs, in order; each is a point a derived driver
  // can change.
  virtual HRESULT ValidateOptionString(std::string_view optionString);
  virtual HRESULT ProcessOptionString(std::string_view optionString);
  virtual HRESULT ProcessInitOption(std::string_view name, std::string_view value);
  virtual HRESULT ProcessDriverSetup(std::string_view text);
  virtual HRESULT ProcessDriverSetupOption(std::string_view name, std::string_view value);
  virtual HRESULT OpenInstrumentIO();
  virtual HRESULT CloseInstrumentIO();
  virtual HRESULT QueryInstrumentIdentity();
  virtual bool IsInterchangeCheckSupported() const { return false; }

  // Instrument commands and timeouts of the inherent operations.
  virtual std::string GetIdQueryCommand() const { return "*IDN?"; }
  virtual std::string GetErrorQueryCommand() const { return "SYST:ERR?"; }
  virtual std::string GetClearStatusCommand() const { return "CSB"; }
  virtual std::string GetDisableCommand() const { return GetResetCommand(); }
  virtual LONG GetDisableTimeout() const { return kInstrumentResetTimeout; }
  virtual std::string GetResetCommand() const { return "*RST"; }
  virtual LONG GetResetTimeout() const { return kInstrumentResetTimeout; }
  virtual std::string GetSelfTestCommand() const { return "TST"; }
  virtual LONG GetSelfTestTimeout() const { return kInstrumentResetTimeout; }

  // The class operations behind ResetWithDefaults and Disable.
  HRESULT ResetWithDefaults();
  HRESULT Disable();

 protected:
  static constexpr LONG kInstrumentResetTimeout = 30000;
  static constexpr LONG kKeepSessionTimeout = -2;
  static constexpr size_t kMaxVirtualNamesPerRange = 10000;

  // The instrument link as the inherent operations use it. Each reports its own
  // failure through the error manager.
  virtual HRESULT IoOpen(BSTR resource);
  virtual HRESULT IoClose();
  virtual HRESULT IoSetReadTrailing(std::string_view text);
  virtual HRESULT IoWrite(std::string_view command, LONG timeout);
  virtual HRESULT IoQuery(std::string_view command, std::string* reply, LONG maxCharacters, LONG timeout);

  // The trace settings and the trace file, as Initialize and Close drive them.
  virtual HRESULT TraceEnable(bool on);
  virtual HRESULT TraceSetting(std::string_view lowerKey, std::string_view value);
  virtual HRESULT TraceStart();
  // The save at Close; the description of the records it could not save, or empty.
  virtual std::string TraceSaveAtClose();
  virtual bool TraceEnabled() const;

  // Configuration-store reading.
  HRESULT OpenConfigStore(com::ComPtr<IIviConfigStore>& store);
  HRESULT LoadDriverConfiguration(const ivi::DriverSession& session);
  HRESULT LoadVirtualNames(const ivi::DriverSession& session);
  HRESULT LoadSessionInitialSettings(const std::vector<ivi::DataComponent>& components);
  HRESULT LoadConfigurableInitialSettings(const ivi::DataComponent* structure);
  HRESULT ApplyModelSetting();

  void StoreInstrumentIdentity(std::string reply);
  // The Reset of the class itself, without the hook: the reset command with the reset
  // timeout, then the driver-tracked state to its reset values.
  HRESULT ClassReset();
  // The six flags back to the values Initialize saved, through their setters.
  HRESULT RestoreSavedFlags();

  std::vector<InstrumentStatusEntry> instrumentStatusQueue_;  // newest last
  InstrumentShadowState shadow_;


  // Reports that a hook is not implemented (E_NOTIMPL with an error description).
  virtual HRESULT HookNotImplemented(const char* hook) = 0;
  // QueryInterface of the driver object itself, for the sub-interface getters.
  virtual HRESULT QuerySelf(REFIID riid, void** ppv) = 0;
  template <class I>
  HRESULT GetSubInterface(I** out) { return QuerySelf(I::iid, reinterpret_cast<void**>(out)); }
  // The class families' way to the object's own interfaces (class_support.h).
  template <class I>
  friend com::ComPtr<I> SelfInterface(VelmoraTQ482X& self);

 private:
  HRESULT InitializeSession(BSTR resourceName, bool idQuery, bool reset, BSTR optionString);
  HRESULT ApplyConfiguration(std::string_view resourceName);
  HRESULT SetFlag(std::string_view lowerKey, std::string_view value, bool* handled);
  HRESULT AnswerIdentityField(const std::string& field, BSTR* val);

  std::recursive_mutex lock_;
  NamedListTable namedLists_;
};

// The hooks still to write (they report "not implemented" or call a shared default),
// in slot order; the list only shrinks as the driver grows.
std::span<const std::string_view> UnimplementedHooks();

}  // namespace vltq
