// The attribute table of the C interface: each identifier with its C type, its access
// and the driver property that carries it, and the reads and writes the accessors run.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "driver/cinterface/vltq482x.h"

namespace vltq::cinterface {

// ViSession is an accessor type only: no row has it, so its accessors refuse every row.
enum class AttributeType : uint8_t { ViInt32, ViReal64, ViBoolean, ViString, ViSession };
enum class AttributeAccess : uint8_t { R, W, RW };

// A value on its way to a setter: the field of the row's type is the one read.
struct AttributeValue {
  ViInt32 int32 = 0;
  ViReal64 real64 = 0;
  ViBoolean boolean = VI_FALSE;
  ViConstString string = nullptr;
};

struct AttributeRow {
  ViAttr id;
  AttributeType type;
  AttributeAccess access;
  std::string_view interface;  // the interface asked of the driver; empty for none
  std::string_view property;
  // The read into the caller's variable of the row's C type (a text by the copy rule
  // with `size`); null for W rows.
  ViStatus (*get)(const AttributeRow& row, ViSession vi, ViInt32 size, void* out);
  // Null for R rows.
  ViStatus (*set)(ViSession vi, const AttributeValue& value);
  // The property answers -2 while the driver does not know the state it tracks (the
  // instrument cannot report it); the C read then fails with VALUE_NOT_SET.
  bool mayBeUnknown = false;
};

// The 183 rows: inherent, instrument-specific, then class, each group in its listed order.
std::span<const AttributeRow> AttributeRows();

// The row of an identifier; null when there is none.
const AttributeRow* FindAttribute(ViAttr id);

}  // namespace vltq::cinterface
