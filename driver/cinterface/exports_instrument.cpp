// The instrument-specific exports, one member of an IVelmoraTQ482X* interface each, and
// direct I/O over the session's own link to the instrument.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/cinterface/conversions.h"
#include "driver/cinterface/export_frame.h"
#include "driver/core/server/exports.h"
#include "idl/VelmoraTQ482X.h"
#include "platform/com/bstr.h"
#include "platform/com/message.h"
#include "platform/ivi/c_session.h"
#include "platform/visa/read_end.h"
#include "platform/visa/visacom.h"

namespace vltq::cinterface {
namespace {

constexpr ViStatus kInvalidValue = VLTQ482X_ERROR_INVALID_VALUE;

// VLTQ482X_ERROR_INVALID_VALUE with its text, the value and the names filled in, as the error of `vi`.
ViStatus RefuseInvalidValue(ViSession vi, ViInt32 value, std::string_view function, std::string_view parameter) {
  const std::string number = std::to_string(value);
  const std::string_view inserts[] = {number, function, parameter};
  std::string text;
  com::FormatMessageText(*BuildIviCErrorDescriptionMap().Find(kInvalidValue), inserts, text);
  IviSession_SetError(vi, kInvalidValue, text.c_str());
  return kInvalidValue;
}

// A member with a double out: written by the output rule only after a member that
// did not fail.
template <class Interface, class Call>
ViStatus GetReal64(ViSession vi, ViReal64* out, Call&& call) {
  double value = 0.0;
  return ExportFrame<Interface>(
      vi, [&](Interface& member) { return call(member, &value); },
      [&](ViStatus) { return WriteViReal64(value, out); });
}

// A member taking a C array as a safe array it may replace: refused first when the
// array is null but elements are promised; after a member that did not fail, what came
// back is copied into the caller's array and its size into `actualCount`.
template <class Interface, class T, class Call>
ViStatus TransferArray(ViSession vi, std::string_view function, std::string_view parameter, ViInt32 count, T* array,
                       ViInt32* actualCount, Call&& call) {
  if (const ViStatus refused = SafeArrayArgument<T>::Refusal(vi, function, parameter, count, array)) return refused;
  std::optional<SafeArrayArgument<T>> argument;
  return ExportFrame<Interface>(
      vi,
      [&](Interface& member) {
        argument.emplace(count, array);
        return call(member, argument->Variable());
      },
      [&](ViStatus) {
        const ViStatus copied = argument->CopyBack(array);
        argument->WriteCount(actualCount);
        return copied;
      });
}

// The session's direct-I/O message session, or null when it has none (simulation opens
// no link; the driver then hands out no object, which is never to be used).
HRESULT GetDirectIoSession(IVelmoraTQ482XSystem& system, com::ComPtr<IMessage>& io) {
  com::ComPtr<IFormattedIO488> formatted;
  const HRESULT hr = system.get_DirectIO(formatted.put());
  if (FAILED(hr) || !formatted) return hr;
  return formatted->get_IO(io.put());
}

// One direct read of up to `room` bytes, and whether it stopped at its count with more of
// its reply to come, taken with the bytes under the session's one hold. A session without
// that read (not the stand-in's) is read through IMessage and taken to have stopped at its
// count when it filled the room: the caller then reads on.
HRESULT ReadDirect(IMessage& io, LONG room, std::string& reply, bool& cut) {
  com::ComPtr<IDirectIO> direct;
  if (SUCCEEDED(io.QueryInterface(IDirectIO::iid, direct.put_void())) && direct) {
    return direct->ReadReply(room, &reply, &cut);
  }
  if (room <= 0) return S_OK;
  com::Bstr text;
  const HRESULT hr = io.ReadString(room, text.put());
  if (SUCCEEDED(hr)) {
    reply = text.ToLatin1();
    cut = reply.size() == static_cast<size_t>(room);
  }
  return hr;
}

ViStatus SystemWrite(ViSession vi, ViConstString command) {
  return ExportFrame<IVelmoraTQ482XSystem>(vi, [&](IVelmoraTQ482XSystem& system) -> HRESULT {
    com::ComPtr<IMessage> io;
    const HRESULT hr = GetDirectIoSession(system, io);
    if (FAILED(hr) || !io) return hr;
    // The instrument link carries bytes: each byte of the command is one character.
    LONG written = 0;
    const std::string_view bytes = command ? std::string_view(command) : std::string_view();
    com::ComPtr<IDirectIO> direct;
    if (SUCCEEDED(io->QueryInterface(IDirectIO::iid, direct.put_void())) && direct) {
      return direct->WriteBytes(bytes, &written);
    }
    com::Bstr text;
    if (command) {
      text = com::Bstr::FromLatin1(bytes);
      if (!text.get()) throw std::bad_alloc();
    }
    return io->WriteString(text.get(), &written);
  });
}

// A buffer of `count` bytes holds count - 1 characters and the terminator, so that many
// are read and no more: a reply longer than that stops there, and its next byte is the
// first the next read gets. Such a cut read returns count + 1 and sets the count variable
// to `count`, as a read of `count` characters whose last did not fit would. A count of 0
// or 1 leaves no room for a character and reads nothing: a reply waiting then stays for
// the next read, and the next write drops it, as the rest of a cut one. A read that timed
// out delivers nothing; what came of its reply is the start of what the next read
// delivers.
ViStatus SystemRead(ViSession vi, ViInt32 count, ViChar* buffer, ViInt32* actualCount) {
  constexpr std::string_view kFunction = "vltq482x_SystemRead";
  if (!actualCount) return RefuseNullArgument(vi, kFunction, "actualCount");
  *actualCount = 0;
  if (count < 0) return RefuseInvalidValue(vi, count, kFunction, "count");
  if (!buffer && count > 0) return RefuseNullArgument(vi, kFunction, "buffer");
  const ViInt32 room = count - 1;  // characters the buffer holds before its terminator
  std::string reply;
  bool cut = false;
  return ExportFrame<IVelmoraTQ482XSystem>(
      vi,
      [&](IVelmoraTQ482XSystem& system) -> HRESULT {
        com::ComPtr<IMessage> io;
        const HRESULT hr = GetDirectIoSession(system, io);
        if (FAILED(hr) || !io) return hr;
        // No room: a reply read now would be lost, so it stays with the instrument.
        return ReadDirect(*io, std::max<ViInt32>(room, 0), reply, cut);
      },
      [&](ViStatus) -> ViStatus {
        if (count == 0) return VI_SUCCESS;
        // The reply is Latin-1, one byte a character: it is handed out byte for byte.
        reply.copy(buffer, reply.size());
        buffer[reply.size()] = '\0';
        *actualCount = cut ? count : static_cast<ViInt32>(reply.size());
        return cut ? static_cast<ViStatus>(std::min<int64_t>(int64_t{count} + 1, INT32_MAX)) : VI_SUCCESS;
      });
}

}  // namespace
}  // namespace vltq::cinterface

using namespace vltq::cinterface;

extern "C" {

VLTQ_EXPORT ViStatus vltq482x_LearnList(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XListSweep>(vi, [](IVelmoraTQ482XListSweep& m) { return m.LearnList(); });
}

VLTQ_EXPORT ViStatus vltq482x_IncreaseListIndex(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XListSweep>(vi, [](IVelmoraTQ482XListSweep& m) { return m.IncreaseListIndex(); });
}

VLTQ_EXPORT ViStatus vltq482x_DecreaseListIndex(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XListSweep>(vi, [](IVelmoraTQ482XListSweep& m) { return m.DecreaseListIndex(); });
}

VLTQ_EXPORT ViStatus vltq482x_ListSweepEnable(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XListSweep>(vi, [](IVelmoraTQ482XListSweep& m) { return m.Enable(); });
}

VLTQ_EXPORT ViStatus vltq482x_ListSweepCopy(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XListSweep>(vi, [](IVelmoraTQ482XListSweep& m) { return m.Copy(); });
}

VLTQ_EXPORT ViStatus vltq482x_SendCalibrationTables(ViSession vi, ViInt32 count, ViByte calibrationData[],
                                                    ViInt32* actualCount) {
  return TransferArray<IVelmoraTQ482XCalibration>(
      vi, "vltq482x_SendCalibrationTables", "calibrationData", count, calibrationData, actualCount,
      [](IVelmoraTQ482XCalibration& m, SAFEARRAY** a) { return m.SendTables(a); });
}

VLTQ_EXPORT ViStatus vltq482x_ReceiveCalibrationTables(ViSession vi, ViInt32 count, ViByte calibrationData[],
                                                       ViInt32* actualCount) {
  return TransferArray<IVelmoraTQ482XCalibration>(
      vi, "vltq482x_ReceiveCalibrationTables", "calibrationData", count, calibrationData, actualCount,
      [](IVelmoraTQ482XCalibration& m, SAFEARRAY** a) { return m.ReceiveTables(a); });
}

VLTQ_EXPORT ViStatus vltq482x_SetOutputFrequency(ViSession vi, ViInt32 frequencyParameter, ViReal64 frequencyValue) {
  return ExportFrame<IVelmoraTQ482XCWFrequency>(vi, [&](IVelmoraTQ482XCWFrequency& m) {
    return m.SetOutputFrequency(static_cast<VelmoraTQ482XFrequencyParameterEnum>(frequencyParameter), frequencyValue);
  });
}

VLTQ_EXPORT ViStatus vltq482x_ScanToNextHigherPreset(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XCWFrequency>(vi, [](IVelmoraTQ482XCWFrequency& m) { return m.ScanToNextHigherPreset(); });
}

VLTQ_EXPORT ViStatus vltq482x_ScanDownToNextLowerPreset(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XCWFrequency>(vi,
                                        [](IVelmoraTQ482XCWFrequency& m) { return m.ScanDownToNextLowerPreset(); });
}

VLTQ_EXPORT ViStatus vltq482x_GetFrequencyParameter(ViSession vi, ViInt32 frequencyParameter,
                                                    ViReal64* frequencyValue) {
  return GetReal64<IVelmoraTQ482XCWFrequency>(vi, frequencyValue, [&](IVelmoraTQ482XCWFrequency& m, double* v) {
    return m.GetFrequencyParameter(static_cast<VelmoraTQ482XFrequencyParameterEnum>(frequencyParameter), v);
  });
}

VLTQ_EXPORT ViStatus vltq482x_ActivateFrequencyParameter(ViSession vi, ViInt32 frequencyParameter) {
  return ExportFrame<IVelmoraTQ482XCWFrequency>(vi, [&](IVelmoraTQ482XCWFrequency& m) {
    return m.ActivateFrequencyParameter(static_cast<VelmoraTQ482XFrequencyParameterEnum>(frequencyParameter));
  });
}

VLTQ_EXPORT ViStatus vltq482x_SetFrequencyParameter(ViSession vi, ViInt32 frequencyParameter, ViReal64 frequencyValue) {
  return ExportFrame<IVelmoraTQ482XCWFrequency>(vi, [&](IVelmoraTQ482XCWFrequency& m) {
    return m.SetFrequencyParameter(static_cast<VelmoraTQ482XFrequencyParameterEnum>(frequencyParameter),
                                   frequencyValue);
  });
}

VLTQ_EXPORT ViStatus vltq482x_LoadFastFrequencyTable(ViSession vi, ViInt32 startLocation, ViInt32 count,
                                                     ViReal64 frequencyData[], ViInt32* actualCount) {
  return TransferArray<IVelmoraTQ482XFastFrequencySwitch>(
      vi, "vltq482x_LoadFastFrequencyTable", "frequencyData", count, frequencyData, actualCount,
      [&](IVelmoraTQ482XFastFrequencySwitch& m, SAFEARRAY** a) { return m.LoadFrequencyTable(startLocation, a); });
}

VLTQ_EXPORT ViStatus vltq482x_StepsToNextPoint(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XFrequencySweep>(vi, [](IVelmoraTQ482XFrequencySweep& m) { return m.StepsToNextPoint(); });
}

VLTQ_EXPORT ViStatus vltq482x_SetSlaveFrequency(ViSession vi, ViInt32 frequency, ViReal64 value) {
  return ExportFrame<IVelmoraTQ482XMasterSlave>(vi, [&](IVelmoraTQ482XMasterSlave& m) {
    return m.SetFrequency(static_cast<VelmoraTQ482XSlaveFrequencyParameterEnum>(frequency), value);
  });
}

VLTQ_EXPORT ViStatus vltq482x_LoadPowerOffsetTable(ViSession vi, ViInt32 count, ViInt16 powerOffsetData[],
                                                   ViInt32* actualCount) {
  return TransferArray<IVelmoraTQ482XPowerOffsetTable>(
      vi, "vltq482x_LoadPowerOffsetTable", "powerOffsetData", count, powerOffsetData, actualCount,
      [](IVelmoraTQ482XPowerOffsetTable& m, SAFEARRAY** a) { return m.LoadPowerOffsetTable(a); });
}

VLTQ_EXPORT ViStatus vltq482x_SaveCurrentSetup(ViSession vi, ViInt32 memoryLocation) {
  return ExportFrame<IVelmoraTQ482XStoredSetup>(vi, [&](IVelmoraTQ482XStoredSetup& m) {
    return m.SaveCurrentSetup(static_cast<VelmoraTQ482XMemoryLocationEnum>(memoryLocation));
  });
}

VLTQ_EXPORT ViStatus vltq482x_RecallSetup(ViSession vi, ViInt32 memoryLocation) {
  return ExportFrame<IVelmoraTQ482XStoredSetup>(vi, [&](IVelmoraTQ482XStoredSetup& m) {
    return m.RecallSetup(static_cast<VelmoraTQ482XMemoryLocationEnum>(memoryLocation));
  });
}

VLTQ_EXPORT ViStatus vltq482x_RecallNextSetup(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XStoredSetup>(vi, [](IVelmoraTQ482XStoredSetup& m) { return m.RecallNextSetup(); });
}

VLTQ_EXPORT ViStatus vltq482x_ReceiveCurrentSetup(ViSession vi, ViInt32 count, ViByte currentSetup[],
                                                  ViInt32* actualCount) {
  return TransferArray<IVelmoraTQ482XStoredSetup>(
      vi, "vltq482x_ReceiveCurrentSetup", "currentSetup", count, currentSetup, actualCount,
      [](IVelmoraTQ482XStoredSetup& m, SAFEARRAY** a) { return m.ReceiveCurrentSetup(a); });
}

VLTQ_EXPORT ViStatus vltq482x_SendCurrentSetup(ViSession vi, ViInt32 count, ViByte currentSetup[],
                                               ViInt32* actualCount) {
  return TransferArray<IVelmoraTQ482XStoredSetup>(
      vi, "vltq482x_SendCurrentSetup", "currentSetup", count, currentSetup, actualCount,
      [](IVelmoraTQ482XStoredSetup& m, SAFEARRAY** a) { return m.SendCurrentSetup(a); });
}

VLTQ_EXPORT ViStatus vltq482x_ReceiveAllSetups(ViSession vi, ViInt32 count, ViByte allSetups[], ViInt32* actualCount) {
  return TransferArray<IVelmoraTQ482XStoredSetup>(
      vi, "vltq482x_ReceiveAllSetups", "allSetups", count, allSetups, actualCount,
      [](IVelmoraTQ482XStoredSetup& m, SAFEARRAY** a) { return m.ReceiveAllSetups(a); });
}

VLTQ_EXPORT ViStatus vltq482x_SendAllSetups(ViSession vi, ViInt32 count, ViByte allSetups[], ViInt32* actualCount) {
  return TransferArray<IVelmoraTQ482XStoredSetup>(
      vi, "vltq482x_SendAllSetups", "allSetups", count, allSetups, actualCount,
      [](IVelmoraTQ482XStoredSetup& m, SAFEARRAY** a) { return m.SendAllSetups(a); });
}

VLTQ_EXPORT ViStatus vltq482x_FrontPanelControl(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XSystem>(vi, [](IVelmoraTQ482XSystem& m) { return m.FrontPanelControl(); });
}

VLTQ_EXPORT ViStatus vltq482x_SystemWrite(ViSession vi, ViConstString command) { return SystemWrite(vi, command); }

VLTQ_EXPORT ViStatus vltq482x_SystemRead(ViSession vi, ViInt32 count, ViChar buffer[], ViInt32* actualCount) {
  return SystemRead(vi, count, buffer, actualCount);
}

VLTQ_EXPORT ViStatus vltq482x_ConfigureTrigger(ViSession vi, ViInt32 configuration) {
  return ExportFrame<IVelmoraTQ482XTrigger>(vi, [&](IVelmoraTQ482XTrigger& m) {
    return m.Configure(static_cast<VelmoraTQ482XTriggerConfigurationEnum>(configuration));
  });
}

VLTQ_EXPORT ViStatus vltq482x_ResetSweep(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XTrigger>(vi, [](IVelmoraTQ482XTrigger& m) { return m.ResetSweep(); });
}

VLTQ_EXPORT ViStatus vltq482x_GroupExecuteTrigger(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XTrigger>(vi, [](IVelmoraTQ482XTrigger& m) { return m.GroupExecuteTrigger(); });
}

VLTQ_EXPORT ViStatus vltq482x_ClearAllStatusBytes(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XStatus>(vi, [](IVelmoraTQ482XStatus& m) { return m.ClearAllStatusBytes(); });
}

VLTQ_EXPORT ViStatus vltq482x_PowerActivatePowerLevelParameter(ViSession vi, ViInt32 powerLevelParameter) {
  return ExportFrame<IVelmoraTQ482XPower>(vi, [&](IVelmoraTQ482XPower& m) {
    return m.ActivatePowerLevelParameter(static_cast<VelmoraTQ482XPowerLevelParameterEnum>(powerLevelParameter));
  });
}

VLTQ_EXPORT ViStatus vltq482x_PowerSetPowerLevelParameter(ViSession vi, ViInt32 powerLevelParameter,
                                                          ViReal64 powerLevelValue) {
  return ExportFrame<IVelmoraTQ482XPower>(vi, [&](IVelmoraTQ482XPower& m) {
    return m.SetPowerLevelParameter(static_cast<VelmoraTQ482XPowerLevelParameterEnum>(powerLevelParameter),
                                    powerLevelValue);
  });
}

VLTQ_EXPORT ViStatus vltq482x_PowerGetPowerLevelParameter(ViSession vi, ViInt32 powerLevelParameter,
                                                          ViReal64* powerLevelValue) {
  return GetReal64<IVelmoraTQ482XPower>(vi, powerLevelValue, [&](IVelmoraTQ482XPower& m, double* v) {
    return m.GetPowerLevelParameter(static_cast<VelmoraTQ482XPowerLevelParameterEnum>(powerLevelParameter), v);
  });
}

VLTQ_EXPORT ViStatus vltq482x_PowerSetOutputPowerLevel(ViSession vi, ViInt32 powerLevelParameter,
                                                       ViReal64 powerLevelValue) {
  return ExportFrame<IVelmoraTQ482XPower>(vi, [&](IVelmoraTQ482XPower& m) {
    return m.SetOutputPowerLevel(static_cast<VelmoraTQ482XPowerLevelParameterEnum>(powerLevelParameter),
                                 powerLevelValue);
  });
}

VLTQ_EXPORT ViStatus vltq482x_SelectPowerSweepMode(ViSession vi) {
  return ExportFrame<IVelmoraTQ482XPowerSweep>(vi, [](IVelmoraTQ482XPowerSweep& m) { return m.SelectPowerSweepMode(); });
}

VLTQ_EXPORT ViStatus vltq482x_GetDelay(ViSession vi, ViInt32 pulseDelay, ViReal64* value) {
  return GetReal64<IVelmoraTQ482XModulatePulse>(vi, value, [&](IVelmoraTQ482XModulatePulse& m, double* v) {
    return m.get_Delay(static_cast<VelmoraTQ482XPulseDelayEnum>(pulseDelay), v);
  });
}

VLTQ_EXPORT ViStatus vltq482x_PULSE_DELAY(ViSession vi, ViInt32 pulseDelay, ViReal64 value) {
  return ExportFrame<IVelmoraTQ482XModulatePulse>(vi, [&](IVelmoraTQ482XModulatePulse& m) {
    return m.put_Delay(static_cast<VelmoraTQ482XPulseDelayEnum>(pulseDelay), value);
  });
}

VLTQ_EXPORT ViStatus vltq482x_GetPulseWidth(ViSession vi, ViInt32 pulseWidth, ViReal64* value) {
  return GetReal64<IVelmoraTQ482XModulatePulse>(vi, value, [&](IVelmoraTQ482XModulatePulse& m, double* v) {
    return m.get_Width(static_cast<VelmoraTQ482XPulseWidthEnum>(pulseWidth), v);
  });
}

VLTQ_EXPORT ViStatus vltq482x_SetPulseWidth(ViSession vi, ViInt32 pulseWidth, ViReal64 value) {
  return ExportFrame<IVelmoraTQ482XModulatePulse>(vi, [&](IVelmoraTQ482XModulatePulse& m) {
    return m.put_Width(static_cast<VelmoraTQ482XPulseWidthEnum>(pulseWidth), value);
  });
}

}  // extern "C"
