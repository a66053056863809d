// IIviRFSigGenLFGenerator: the active generator, and its frequency and waveform as the
// internal rate and waveform of the instrument's AM, FM or phase modulation.
#include <iterator>
#include <string>

#include "driver/classcompliant/class_support.h"
#include "driver/classcompliant/lf_generator_routes.h"
#include "driver/resources/messages.h"
#include "driver/runtime/ansi.h"
#include "platform/text/ascii.h"

namespace vltq {

namespace {

// One row of the routing table: the instrument's modulation interface for the rate and
// waveform, the class modulation interface for the output's enable.
template <class Modulation, class ClassModulation>
constexpr LFGeneratorRoute MakeRoute(std::string_view name, std::string_view active) {
  return {
      name,
      active,
      [](VelmoraTQ482X& d, double* v) { return SelfInterface<Modulation>(d)->get_InternalRate(v); },
      [](VelmoraTQ482X& d, double v) { return SelfInterface<Modulation>(d)->put_InternalRate(v); },
      [](VelmoraTQ482X& d, VelmoraTQ482XFunctionShapeEnum* v) { return SelfInterface<Modulation>(d)->get_Waveform(v); },
      [](VelmoraTQ482X& d, VelmoraTQ482XFunctionShapeEnum v) { return SelfInterface<Modulation>(d)->put_Waveform(v); },
      [](VelmoraTQ482X& d, VARIANT_BOOL* v) { return SelfInterface<ClassModulation>(d)->get_Enabled(v); },
      [](VelmoraTQ482X& d, VARIANT_BOOL v) { return SelfInterface<ClassModulation>(d)->put_Enabled(v); },
  };
}

constexpr LFGeneratorRoute kRoutes[] = {
    MakeRoute<IVelmoraTQ482XModulateAM, IIviRFSigGenAM>("AM", "AM"),
    MakeRoute<IVelmoraTQ482XModulateFM, IIviRFSigGenFM>("FM", "FM"),
    MakeRoute<IVelmoraTQ482XModulatePM, IIviRFSigGenPM>("Phase", "PHASE"),
};

// The class waveforms and the instrument's function shapes, both ways. The noise shapes
// have no class waveform.
struct WaveformRow {
  IviRFSigGenLFGeneratorWaveformEnum waveform;
  VelmoraTQ482XFunctionShapeEnum shape;
};
constexpr WaveformRow kWaveforms[] = {
    {IviRFSigGenLFGeneratorWaveformSine, VelmoraTQ482XFunctionShapeSine},
    {IviRFSigGenLFGeneratorWaveformSquare, VelmoraTQ482XFunctionShapeSquare},
    {IviRFSigGenLFGeneratorWaveformTriangle, VelmoraTQ482XFunctionShapeTriangle},
    {IviRFSigGenLFGeneratorWaveformRampUp, VelmoraTQ482XFunctionShapePositiveRamp},
    {IviRFSigGenLFGeneratorWaveformRampDown, VelmoraTQ482XFunctionShapeNegativeRamp},
};

}  // namespace

const LFGeneratorRoute& ActiveLFGeneratorRoute(std::string_view active) {
  for (const LFGeneratorRoute& route : kRoutes) {
    if (active == route.active) return route;
  }
  // Unreachable: the reset gives "AM" and only a row's own `active` is ever stored.
  return kRoutes[0];
}

HRESULT VelmoraTQ482X::IIviRFSigGenLFGenerator_Configure(double Frequency, IviRFSigGenLFGeneratorWaveformEnum Waveform) {
  const com::ComPtr<IIviRFSigGenLFGenerator> self = SelfInterface<IIviRFSigGenLFGenerator>(*this);
  return CallInOrder([&] { return self->put_Frequency(Frequency); }, [&] { return self->put_Waveform(Waveform); });
}

HRESULT VelmoraTQ482X::IIviRFSigGenLFGenerator_get_Frequency(double* val) {
  return ActiveLFGeneratorRoute(shadow_.ActiveLFGenerator).getRate(*this, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenLFGenerator_put_Frequency(double val) {
  return ActiveLFGeneratorRoute(shadow_.ActiveLFGenerator).putRate(*this, val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenLFGenerator_get_Waveform(IviRFSigGenLFGeneratorWaveformEnum* val) {
  auto shape = static_cast<VelmoraTQ482XFunctionShapeEnum>(0);
  const HRESULT hr = ActiveLFGeneratorRoute(shadow_.ActiveLFGenerator).getShape(*this, &shape);
  if (FAILED(hr)) return hr;
  for (const WaveformRow& row : kWaveforms) {
    if (shape == row.shape) *val = row.waveform;
  }
  return hr;  // a noise shape reads as the preset (sine)
}

HRESULT VelmoraTQ482X::IIviRFSigGenLFGenerator_put_Waveform(IviRFSigGenLFGeneratorWaveformEnum val) {
  // Other values reach the instrument member as shapes of their own: 5 to 7 select the
  // noises and the triangle, and it refuses anything outside its shapes.
  auto shape = static_cast<VelmoraTQ482XFunctionShapeEnum>(val);
  for (const WaveformRow& row : kWaveforms) {
    if (val == row.waveform) shape = row.shape;
  }
  return ActiveLFGeneratorRoute(shadow_.ActiveLFGenerator).putShape(*this, shape);
}

HRESULT VelmoraTQ482X::IIviRFSigGenLFGenerator_get_ActiveLFGenerator(BSTR* val) {
  *val = AnsiToBstr(shadow_.ActiveLFGenerator).Detach();
  return S_OK;
}

HRESULT VelmoraTQ482X::IIviRFSigGenLFGenerator_put_ActiveLFGenerator(BSTR val) {
  const std::string physical = GetPhysicalName(BstrToAnsi(val));
  for (const LFGeneratorRoute& route : kRoutes) {
    if (text::EqualsIgnoreAsciiCase(physical, route.name)) {
      shadow_.ActiveLFGenerator = route.active;
      return S_OK;
    }
  }
  return ReportInvalidBstr("put_ActiveLFGenerator", "val", val);
}

HRESULT VelmoraTQ482X::IIviRFSigGenLFGenerator_get_Name(LONG Index, BSTR* val) {
  if (Index < 1 || Index > static_cast<LONG>(std::size(kRoutes))) {
    return ReportErrorWithText(kMessageInvalidValue, "Index must be either 1, 2, or 3.",
                               {std::to_string(Index), "get_Name", "Index"});
  }
  *val = AnsiToBstr(kRoutes[Index - 1].name).Detach();
  return S_OK;
}

}  // namespace vltq
