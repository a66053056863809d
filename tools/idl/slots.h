// Slot tables of the generated interface headers: for each interface, its member names
// in vtable order, pointers to those members and the number of inherited slots.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>

#include "platform/com/unknown.h"

namespace idl {

// Specialised by every generated header for each interface it defines.
template <class Interface>
struct Slots;

template <>
struct Slots<IUnknown> {
  using Base = void;
  static constexpr std::size_t kFirst = 0;
  static constexpr std::array<std::string_view, 3> kNames{{"QueryInterface", "AddRef", "Release"}};
  static constexpr auto kPointers = std::make_tuple(&IUnknown::QueryInterface, &IUnknown::AddRef, &IUnknown::Release);
};

// Slots of an interface including the inherited ones.
template <class Interface>
inline constexpr std::size_t kSlotCount = Slots<Interface>::kFirst + Slots<Interface>::kNames.size();

}  // namespace idl
