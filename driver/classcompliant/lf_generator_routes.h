// The class LF generators: the instrument's internal AM, FM and phase-modulation
// generators, and the members each one reaches. The LF generator and its output share
// this one table, so a generator's rate, waveform and enable can never disagree.
#pragma once

#include <string_view>

#include "idl/VelmoraTQ482X.h"

namespace vltq {

class VelmoraTQ482X;

struct LFGeneratorRoute {
  std::string_view name;    // the class's name for the generator (index 1 to 3 in row order)
  std::string_view active;  // the driver-tracked ActiveLFGenerator that selects it
  HRESULT (*getRate)(VelmoraTQ482X&, double*);
  HRESULT (*putRate)(VelmoraTQ482X&, double);
  HRESULT (*getShape)(VelmoraTQ482X&, VelmoraTQ482XFunctionShapeEnum*);
  HRESULT (*putShape)(VelmoraTQ482X&, VelmoraTQ482XFunctionShapeEnum);
  HRESULT (*getEnabled)(VelmoraTQ482X&, VARIANT_BOOL*);
  HRESULT (*putEnabled)(VelmoraTQ482X&, VARIANT_BOOL);
};

// The generator whose `active` equals the tracked name exactly.
const LFGeneratorRoute& ActiveLFGeneratorRoute(std::string_view active);

}  // namespace vltq
