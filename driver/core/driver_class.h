// The driver object's class chain up to the driver class: the object-model node with its
// managers, the root with the session state, the driver, and the class with the
// interfaces and the lock. driver_object.h completes it with the hooks.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "driver/VelmoraTQ482X.wrappers.h"
#include "driver/core/cache.h"
#include "driver/core/call_context.h"
#include "driver/core/command_manager.h"
#include "driver/core/enum_commands.h"
#include "driver/core/error_manager.h"
#include "driver/core/event_server_manager.h"
#include "driver/core/method_trace.h"
#include "driver/core/model_source.h"
#include "driver/core/named_list.h"
#include "driver/io/io_manager.h"
#include "driver/io/visacom_provider.h"
#include "platform/com/aggregation.h"
#include "platform/com/errorinfo.h"
#include "platform/com/typelib.h"
#include "platform/com/variant.h"

namespace vltq {

inline constexpr CLSID CLSID_VelmoraTQ482X = com::MakeGuid("BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC");
inline constexpr char kDriverIdentifier[] = "VelmoraTQ482X";

// Managers that carry no state of their own yet.
class CPerfMonManager {};
class CCoercionLogManager {
 public:
  virtual ~CCoercionLogManager() = default;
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
class CObjectModelNodeBase : public IInstrumentModelSource {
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
  virtual bool GetQueryInstrumentStatus() const = 0;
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
                         public CPerfMonManager,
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
  CDriverIOProvider& IOProvider() override { return *this; }
  CTraceManager& IOTraceManager() override { return *this; }
  CErrorManagerBase& IOErrorManager() override { return *this; }
  const CEnumCommandManager& IOEnumCommands() override { return *this; }
  CObjectModelNodeBase& IONode() override { return *this; }
  CPerfMonManager& IOPerfMon() override { return *this; }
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
  LONG nativeCHandle_ = 0;

  CObjectModelNodeBase* OwnerNode() override { return this; }
  CErrorManagerBase* OwnerErrors() override { return this; }
};

// The driver base: owns the coercion log and the trace owner.
class CDriver : public CObjectModelRootNodeBase {
 public:
  CDriver() { AttachTracer(&traceOwner_); }
  CTraceOwner& TraceOwner() { return traceOwner_; }

 private:
  CTraceOwner traceOwner_;
};

class CObjectModelRootNode;

// The driver class: the interfaces (one forwarder per interface, in the order of the
// interface map), the reference count and the object lock, and the instrument state.
class VelmoraTQ482X
    : public CDriver,
      public CDriverHooks,
      public com::Aggregatable<
          VelmoraTQ482X, ISupportErrorInfo, __IVelmoraTQ482X<CObjectModelRootNode>,
          __IIviRFSigGenRF<CObjectModelRootNode>, __IIviRFSigGenALC<CObjectModelRootNode>,
          __IIviRFSigGenLFGeneratorOutput<CObjectModelRootNode>, __IIviRFSigGenLFGenerator<CObjectModelRootNode>,
          __IIviRFSigGenPulseGeneratorDouble<CObjectModelRootNode>,
          __IIviRFSigGenPulseGeneratorOutput<CObjectModelRootNode>,
          __IIviRFSigGenPulseGenerator<CObjectModelRootNode>, __IIviRFSigGenFrequencySweep<CObjectModelRootNode>,
          __IIviRFSigGenPowerSweep<CObjectModelRootNode>, __IIviRFSigGenFrequencyStep<CObjectModelRootNode>,
          __IIviRFSigGenPowerStep<CObjectModelRootNode>, __IIviRFSigGenList<CObjectModelRootNode>,
          __IIviRFSigGenSweep<CObjectModelRootNode>, __IIviRFSigGenReferenceOscillator<CObjectModelRootNode>,
          __IIviRFSigGenAM<CObjectModelRootNode>, __IIviRFSigGenFM<CObjectModelRootNode>,
          __IIviRFSigGenPM<CObjectModelRootNode>, __IIviRFSigGenAnalogModulationSource<CObjectModelRootNode>,
          __IIviRFSigGenAnalogModulation<CObjectModelRootNode>,
          __IIviRFSigGenPulseModulation<CObjectModelRootNode>, __IIviRFSigGenArb<CObjectModelRootNode>,
          __IIviRFSigGenDigitalModulationBase<CObjectModelRootNode>, __IIviRFSigGenTDMA<CObjectModelRootNode>,
          __IIviRFSigGenCDMA<CObjectModelRootNode>, __IIviRFSigGenDigitalModulation<CObjectModelRootNode>,
          __IIviRFSigGenIQImpairment<CObjectModelRootNode>, __IIviRFSigGenIQ<CObjectModelRootNode>,
          __IIviRFSigGen<CObjectModelRootNode>, __IIviDriver<CObjectModelRootNode>,
          __IIviDriverOperation<CObjectModelRootNode>, __IIviDriverIdentity<CObjectModelRootNode>,
          __IIviComponentIdentity<CObjectModelRootNode>, __IIviDriverUtility<CObjectModelRootNode>,
          __IIviClassWrapper<CObjectModelRootNode>, __IVelmoraTQ482XCalibration<CObjectModelRootNode>,
          __IVelmoraTQ482XConfiguration<CObjectModelRootNode>, __IVelmoraTQ482XCWFrequency<CObjectModelRootNode>,
          __IVelmoraTQ482XFastFrequencySwitch<CObjectModelRootNode>,
          __IVelmoraTQ482XFrequencySweep<CObjectModelRootNode>, __IVelmoraTQ482XListSweep<CObjectModelRootNode>,
          __IVelmoraTQ482XMarker<CObjectModelRootNode>, __IVelmoraTQ482XMasterSlave<CObjectModelRootNode>,
          __IVelmoraTQ482XMeasurement<CObjectModelRootNode>, __IVelmoraTQ482XModulateAM<CObjectModelRootNode>,
          __IVelmoraTQ482XModulateFM<CObjectModelRootNode>, __IVelmoraTQ482XModulatePM<CObjectModelRootNode>,
          __IVelmoraTQ482XModulatePulse<CObjectModelRootNode>,
          __IVelmoraTQ482XPowerLeveling<CObjectModelRootNode>,
          __IVelmoraTQ482XPowerOffsetTable<CObjectModelRootNode>, __IVelmoraTQ482XStatus<CObjectModelRootNode>,
          __IVelmoraTQ482XStoredSetup<CObjectModelRootNode>, __IVelmoraTQ482XSystem<CObjectModelRootNode>,
          __IVelmoraTQ482XTrigger<CObjectModelRootNode>, __IVelmoraTQ482XModulateScan<CObjectModelRootNode>,
          __IVelmoraTQ482XPower<CObjectModelRootNode>, __IVelmoraTQ482XPowerSweep<CObjectModelRootNode>,
          IProvideClassInfo> {
 public:
  explicit VelmoraTQ482X(IUnknown* outer);
  ~VelmoraTQ482X() override;

  std::recursive_mutex& ObjectLock() { return lock_; }
  NamedListTable& NamedLists() { return namedLists_; }

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  // IProvideClassInfo
  HRESULT GetClassInfo(ITypeInfo** info) override;

  ULONG NodeAddRef() override { return OuterAddRef(); }
  ULONG NodeRelease() override { return OuterRelease(); }

 protected:
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  HRESULT FinalConstruct() override;
  void FinalRelease() override;
  HRESULT HookNotImplemented(const char* hook) override;
  HRESULT QuerySelf(REFIID riid, void** ppv) override { return OuterQueryInterface(riid, ppv); }

 private:
  std::recursive_mutex lock_;
  NamedListTable namedLists_;
};

}  // namespace vltq
