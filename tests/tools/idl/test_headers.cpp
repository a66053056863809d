// Generated interface headers: every interface's slots sit in the vtable in declaration
// order after its base's, and the identifiers and enumerations keep their values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "idl/IdlFixture.slots.h"
#ifdef VLTQ_HAVE_IviDriverTypeLib
#include "idl/IviDriverTypeLib.slots.h"
#endif
#ifdef VLTQ_HAVE_IviRfSigGenTypeLib
#include "idl/IviRfSigGenTypeLib.slots.h"
#endif
#ifdef VLTQ_HAVE_VelmoraTQ482XLib
#include "idl/VelmoraTQ482X.slots.h"
#endif

namespace {

// A pointer to a member function is two words, laid out by the target's C++ ABI; the
// check reads them as such, and a target whose layout it does not know stops the build.
struct MemberPointerWords {
  bool isVirtual;
  uintptr_t slotOffset;  // in bytes
  uintptr_t adjustment;  // of `this`
};
#if defined(__x86_64__) || defined(__i386__)
// Itanium C++ ABI, as on x86: the first word of a pointer to a virtual member is 1 + the
// byte offset of its slot, the second the this-adjustment.
MemberPointerWords Read(const uintptr_t (&words)[2]) { return {(words[0] & 1u) == 1u, words[0] - 1, words[1]}; }
#elif defined(__aarch64__) || defined(__arm__)
// ARM C++ ABI (32-bit and AArch64): the first word of a pointer to a virtual member is the
// byte offset of its slot, the second 2 x the this-adjustment + 1, the 1 marking it virtual.
MemberPointerWords Read(const uintptr_t (&words)[2]) { return {(words[1] & 1u) == 1u, words[0], words[1] >> 1}; }
#else
#error "The slot check knows how x86 and ARM lay out member pointers, not how this target does"
#endif

// Each member is virtual, in its slot, and needs no this-adjustment (single inheritance).
template <class MemberPointer>
void ExpectSlot(MemberPointer member, size_t slot, std::string_view owner, std::string_view name) {
  static_assert(sizeof(MemberPointer) == 2 * sizeof(uintptr_t));
  uintptr_t words[2];
  std::memcpy(words, &member, sizeof words);
  const MemberPointerWords read = Read(words);
  ASSERT_TRUE(read.isVirtual) << owner << "::" << name << " is not virtual";
  EXPECT_EQ(read.slotOffset / sizeof(void*), slot) << owner << "::" << name;
  EXPECT_EQ(read.adjustment, 0u) << owner << "::" << name;
}

template <class I, size_t... N>
void ExpectSlots(std::string_view owner, std::index_sequence<N...>) {
  using S = idl::Slots<I>;
  static_assert(std::tuple_size_v<std::remove_cv_t<decltype(S::kPointers)>> == S::kNames.size());
  (ExpectSlot(std::get<N>(S::kPointers), S::kFirst + N, owner, S::kNames[N]), ...);
}

template <class I>
void ExpectInterface() {
  using S = idl::Slots<I>;
  static_assert(std::is_abstract_v<I>);
  if constexpr (!std::is_void_v<typename S::Base>) {
    static_assert(std::is_base_of_v<typename S::Base, I>);
  }
  ExpectSlots<I>(typeid(I).name(), std::make_index_sequence<S::kNames.size()>());
}

template <class... I>
size_t ExpectAll(std::tuple<I*...>*) {
  (ExpectInterface<I>(), ...);
  return sizeof...(I);
}

template <class List>
size_t ExpectLibrary() {
  return ExpectAll(static_cast<List*>(nullptr));
}

TEST(GeneratedHeaders, FixtureSlotsFollowTheDeclarationOrder) {
  ExpectSlots<IUnknown>("IUnknown", std::make_index_sequence<3>());
  EXPECT_EQ(ExpectLibrary<idl::IdlFixtureBaseLib::Interfaces>(), 1u);
  EXPECT_EQ(ExpectLibrary<idl::IdlFixtureLib::Interfaces>(), 2u);
  // IUnknown's three, the base's two, then the derived interface's own.
  static_assert(idl::Slots<IFixture>::kFirst == 5);
  static_assert(idl::Slots<IFixture>::kNames[0] == "get_Frequency");
  static_assert(idl::Slots<IFixture>::kNames[1] == "put_Frequency");
}

TEST(GeneratedHeaders, FixtureTypesAndIdentifiers) {
  static_assert(std::is_same_v<std::underlying_type_t<FixtureModeEnum>, int32_t>);
  static_assert(FixtureModeError == static_cast<int32_t>(0x80044210u));
  static_assert(FixtureModeOn == 1);
  EXPECT_EQ(IID_IFixture, com::MakeGuid("5E1F0000-0000-4000-8000-000000000020"));
  EXPECT_EQ(IFixtureBase::iid, com::MakeGuid("5E1F0000-0000-4000-8000-000000000010"));
  EXPECT_EQ(CLSID_Fixture, com::MakeGuid("5E1F0000-0000-4000-8000-000000000030"));
  EXPECT_EQ(LIBID_IdlFixtureLib, com::MakeGuid("5E1F0000-0000-4000-8000-000000000002"));
  static_assert(std::is_base_of_v<IFixtureBase, IFixture> && std::is_base_of_v<IUnknown, IFixtureBase>);
  // Parameter types as COM passes them.
  static_assert(std::is_same_v<decltype(&IFixture::Configure),
                               HRESULT (IFixture::*)(FixtureModeEnum, SAFEARRAY**, VARIANT*, IFixtureBase**)>);
  static_assert(std::is_same_v<decltype(&IFixture::get_Flag), HRESULT (IFixture::*)(LONG, VARIANT_BOOL*)>);
  static_assert(std::is_same_v<decltype(&IFixture::Count), HRESULT (IFixture::*)(SHORT, BYTE*)>);
  static_assert(std::is_same_v<decltype(&IFixtureBase::get_Name), HRESULT (IFixtureBase::*)(BSTR*)>);
}

#ifdef VLTQ_HAVE_IviRfSigGenTypeLib
TEST(GeneratedHeaders, IviSlotsFollowTheDeclarationOrder) {
  EXPECT_EQ(ExpectLibrary<idl::IviDriverLib::Interfaces>(), 6u);
  EXPECT_EQ(ExpectLibrary<idl::IviRFSigGenLib::Interfaces>(), 28u);
  EXPECT_EQ(IID_IIviDriver, com::MakeGuid("47ED5184-A398-11D4-BA58-000064657374"));
  EXPECT_EQ(IID_IIviRFSigGen, com::MakeGuid("47ED52E2-A398-11D4-BA58-000064657374"));
  static_assert(std::is_base_of_v<IIviDriver, IIviRFSigGen>);
  static_assert(std::is_base_of_v<IIviComponentIdentity, IIviDriverIdentity>);
}
#endif

#ifdef VLTQ_HAVE_VelmoraTQ482XLib
TEST(GeneratedHeaders, DriverSlotsFollowTheDeclarationOrder) {
  EXPECT_EQ(ExpectLibrary<idl::VelmoraTQ482XLib::Interfaces>(), 23u);
  static_assert(std::is_base_of_v<IIviDriver, IVelmoraTQ482X>);
  static_assert(idl::Slots<IVelmoraTQ482X>::kFirst == idl::kSlotCount<IIviDriver>);
  EXPECT_EQ(IID_IVelmoraTQ482X, com::MakeGuid("C228DD55-662F-44AA-98C5-E7FAE63F4D29"));
  EXPECT_EQ(IID_IVelmoraTQ482XPowerSweep, com::MakeGuid("FEC952E7-79EA-4701-B006-B1F2A2713BC1"));
  EXPECT_EQ(CLSID_VelmoraTQ482X, com::MakeGuid("BB073ECE-01D2-4C64-A19C-F5C7D9EA9FAC"));
  EXPECT_EQ(LIBID_VelmoraTQ482XLib, com::MakeGuid("67C5FFA7-5F2D-43D0-8200-6489E627ECDB"));
  static_assert(std::is_same_v<std::underlying_type_t<VelmoraTQ482XErrorCodesEnum>, int32_t>);
  static_assert(E_VELMORATQ482X_VALUE_NOT_SET == static_cast<int32_t>(0x80044001u));
  static_assert(E_VELMORATQ482X_UNEXPECTED == static_cast<int32_t>(0x80044210u));
  static_assert(VelmoraTQ482XPowerScalingLinear == 0 && VelmoraTQ482XPowerScalingLogarithmic == 1);
  static_assert(VelmoraTQ482XFrequencyM9 == 20);
}
#endif

}  // namespace
