// The hooks of the IVI inherent interfaces (IIviDriver, IIviDriverOperation,
// IIviDriverIdentity, IIviComponentIdentity, IIviDriverUtility, IIviClassWrapper).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "driver/core/driver_class.h"

struct IIviConfigStore;
namespace ivi {
struct DataComponent;
struct DriverSession;
struct SoftwareModule;
}  // namespace ivi

namespace vltq {

// An error the instrument status check found, kept for ErrorQuery.
struct InstrumentStatusEntry {
  LONG code = 0;
  std::string text;
};

// The coercion log: records of coerced values, oldest first, at most 1000.
class CCoercionLog {
 public:
  static constexpr size_t kMaxRecords = 1000;
  void Add(std::string record);
  // The oldest record, removed; the empty text when there is none.
  std::string TakeOldest();
  size_t Size() const { return records_.size(); }

 private:
  std::vector<std::string> records_;
};

class CInherentDriver : public VelmoraTQ482X {
 public:
  explicit CInherentDriver(IUnknown* outer) : VelmoraTQ482X(outer) {}

  // IIviDriver
  HRESULT IIviDriver_Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset,
                                BSTR OptionString) override;
  HRESULT IIviDriver_Close() override;
  HRESULT IIviDriver_get_Initialized(VARIANT_BOOL* val) override;

  // IIviDriverOperation
  HRESULT IIviDriverOperation_get_LogicalName(BSTR* val) override;
  HRESULT IIviDriverOperation_get_IoResourceDescriptor(BSTR* val) override;
  HRESULT IIviDriverOperation_get_Cache(VARIANT_BOOL* val) override;
  HRESULT IIviDriverOperation_put_Cache(VARIANT_BOOL val) override;
  HRESULT IIviDriverOperation_get_InterchangeCheck(VARIANT_BOOL* val) override;
  HRESULT IIviDriverOperation_put_InterchangeCheck(VARIANT_BOOL val) override;
  HRESULT IIviDriverOperation_get_QueryInstrumentStatus(VARIANT_BOOL* val) override;
  HRESULT IIviDriverOperation_put_QueryInstrumentStatus(VARIANT_BOOL val) override;
  HRESULT IIviDriverOperation_get_RangeCheck(VARIANT_BOOL* val) override;
  HRESULT IIviDriverOperation_put_RangeCheck(VARIANT_BOOL val) override;
  HRESULT IIviDriverOperation_get_RecordCoercions(VARIANT_BOOL* val) override;
  HRESULT IIviDriverOperation_put_RecordCoercions(VARIANT_BOOL val) override;
  HRESULT IIviDriverOperation_get_Simulate(VARIANT_BOOL* val) override;
  HRESULT IIviDriverOperation_put_Simulate(VARIANT_BOOL val) override;
  HRESULT IIviDriverOperation_get_DriverSetup(BSTR* val) override;
  HRESULT IIviDriverOperation_InvalidateAllAttributes() override;
  HRESULT IIviDriverOperation_ClearInterchangeWarnings() override;
  HRESULT IIviDriverOperation_GetNextInterchangeWarning(BSTR* val) override;
  HRESULT IIviDriverOperation_ResetInterchangeCheck() override;
  HRESULT IIviDriverOperation_GetNextCoercionRecord(BSTR* val) override;

  // IIviDriverIdentity and IIviComponentIdentity
  HRESULT IIviDriverIdentity_get_InstrumentManufacturer(BSTR* val) override;
  HRESULT IIviDriverIdentity_get_InstrumentModel(BSTR* val) override;
  HRESULT IIviDriverIdentity_get_InstrumentFirmwareRevision(BSTR* val) override;
  HRESULT IIviDriverIdentity_get_Identifier(BSTR* val) override;
  HRESULT IIviDriverIdentity_get_SupportedInstrumentModels(BSTR* val) override;
  HRESULT IIviDriverIdentity_get_SpecificationMajorVersion(LONG* val) override;
  HRESULT IIviDriverIdentity_get_SpecificationMinorVersion(LONG* val) override;
  HRESULT IIviDriverIdentity_get_GroupCapabilities(BSTR* val) override;
  HRESULT IIviComponentIdentity_get_Description(BSTR* val) override;
  HRESULT IIviComponentIdentity_get_Revision(BSTR* val) override;
  HRESULT IIviComponentIdentity_get_Vendor(BSTR* val) override;

  // IIviDriverUtility and IIviClassWrapper
  HRESULT IIviDriverUtility_Reset() override;
  HRESULT IIviDriverUtility_ResetWithDefaults() override;
  HRESULT IIviDriverUtility_Disable() override;
  HRESULT IIviDriverUtility_SelfTest(LONG* TestResult, BSTR* TestMessage) override;
  HRESULT IIviDriverUtility_ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) override;
  HRESULT IIviDriverUtility_LockObject() override;
  HRESULT IIviDriverUtility_UnlockObject() override;
  HRESULT IIviClassWrapper_AttachToExistingCSession(LONG Vi) override;
  HRESULT IIviClassWrapper_get_NativeCHandle(LONG* val) override;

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

  CCoercionLog& GetCoercionLog() { return coercionLog_; }
  void AddCoercionRecord(std::string record) { coercionLog_.Add(std::move(record)); }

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
  virtual void TraceSaveAtClose();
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
  CCoercionLog coercionLog_;

 private:
  HRESULT InitializeSession(BSTR resourceName, bool idQuery, bool reset, BSTR optionString);
  HRESULT ApplyConfiguration(std::string_view resourceName);
  HRESULT SetFlag(std::string_view lowerKey, std::string_view value, bool* handled);
  HRESULT AnswerIdentityField(const std::string& field, BSTR* val);
};

}  // namespace vltq
