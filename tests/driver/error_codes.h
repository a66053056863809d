// The driver's error codes the instrument and I/O tests expect, written out as numbers so
// that a wrong entry in the driver's message table shows.
#pragma once

#include "platform/com/types.h"

namespace vltq::testing {

inline constexpr HRESULT kUnexpected = static_cast<HRESULT>(0x80044210u);          // message 1
inline constexpr HRESULT kValueNotSet = static_cast<HRESULT>(0x80044001u);         // message 10
inline constexpr HRESULT kIOError = static_cast<HRESULT>(0x80044214u);             // message 5
inline constexpr HRESULT kIOTimeout = static_cast<HRESULT>(0x80044215u);           // message 6
inline constexpr HRESULT kInstrumentError = static_cast<HRESULT>(0x80047001u);     // message 18
inline constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0x80047010u);        // message 23
inline constexpr HRESULT kUnsupportedMethod = static_cast<HRESULT>(0x80047011u);   // message 24
inline constexpr HRESULT kUnsupportedProperty = static_cast<HRESULT>(0x80047012u); // message 25
inline constexpr HRESULT kUnsupportedValue = static_cast<HRESULT>(0x80047013u);    // message 26
inline constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x8004701Du);      // message 27
inline constexpr HRESULT kNullPointer = static_cast<HRESULT>(0x80047058u);         // message 37
inline constexpr HRESULT kUnexpectedResponse = static_cast<HRESULT>(0x80047059u);  // message 38
inline constexpr HRESULT kListNotDefined = static_cast<HRESULT>(0x8004200Au);      // message 54

}  // namespace vltq::testing
