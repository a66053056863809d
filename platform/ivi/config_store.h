// The IVI Configuration Store component: driver sessions, hardware assets, software
// modules, virtual names and initial settings, read from one XML file per computer.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/com/unknown.h"

inline constexpr CLSID CLSID_IviConfigStore = com::MakeGuid("EBC90D48-10D2-4E40-AE35-C993E127B815");

namespace ivi {

// The environment variable that names this process's own store file; without it the
// master file under the platform root is used.
inline constexpr char kProcessStoreVariable[] = "VLTQ_IVI_CONFIG_STORE";

// One range of a virtual name: virtual indices min..max map to physical indices
// starting at startingPhysicalIndex.
struct VirtualRange {
  int32_t min = 0;
  int32_t max = 0;
  int32_t startingPhysicalIndex = 0;
};

struct VirtualName {
  std::u16string name;
  std::u16string mapTo;
  std::vector<VirtualRange> ranges;
};

// A data component: a typed value, or a structure of further components. The type is
// the store's own word ("String", "Integer", "Real", "Boolean", "Structure",
// "APIReference"); the value holds what the type names (nothing for the others).
struct DataComponent {
  std::u16string name;
  std::u16string type;
  std::variant<std::monostate, std::u16string, int32_t, double, bool> value;
  std::vector<DataComponent> children;  // "Structure" only
};

struct HardwareAsset {
  std::u16string name;
  std::u16string ioResourceDescriptor;
};

struct DriverSession {
  std::u16string name;
  bool hasHardwareAsset = false;
  HardwareAsset hardwareAsset;
  bool cache = true;
  bool interchangeCheck = false;
  bool queryInstrumentStatus = false;
  bool rangeCheck = true;
  bool recordCoercions = false;
  bool simulate = false;
  std::u16string driverSetup;
  std::vector<DataComponent> dataComponents;
  std::vector<VirtualName> virtualNames;
};

struct SoftwareModule {
  std::u16string name;
  std::vector<DataComponent> dataComponents;
};

// Everything a store file holds, as read.
struct StoreContent {
  std::vector<HardwareAsset> hardwareAssets;
  std::vector<DriverSession> driverSessions;
  std::vector<SoftwareModule> softwareModules;
};

// Parses a store file's text. False (and `error` says why) for text that is not a
// well-formed store: the caller then has no store, never half of one.
bool ParseStore(std::string_view xmlText, StoreContent& out, std::string& error);

}  // namespace ivi

// The store as its clients see it. Lookups copy the record out, so nothing a client
// holds points into the store.
struct IIviConfigStore : IUnknown {
  static constexpr IID iid = com::MakeGuid("CB1A5E7B-AEE1-4967-B8B8-F490CACAC91E");

  // The location named for this process (empty when none is).
  virtual HRESULT get_ProcessDefaultLocation(BSTR* location) = 0;
  // The computer's master store file under the platform root.
  virtual HRESULT get_MasterLocation(BSTR* location) = 0;
  // Replaces the content with the file's. On failure the store is left empty:
  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for a missing file, E_FAIL for a
  // malformed one.
  virtual HRESULT Deserialize(BSTR location) = 0;
  // The driver session of that name (names compare without regard to case).
  // E_INVALIDARG for a null name or one that names no session.
  virtual HRESULT GetDriverSession(BSTR name, ivi::DriverSession* session) = 0;
  virtual HRESULT GetSoftwareModule(BSTR name, ivi::SoftwareModule* module) = 0;
};

namespace ivi {

// Puts the component into the process's class table (loading the library already did;
// again does no harm) or takes it out, as on a computer without the store.
HRESULT RegisterConfigStoreComponent();
HRESULT RevokeConfigStoreComponent();

}  // namespace ivi
