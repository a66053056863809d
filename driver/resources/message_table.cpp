// The message table's rows; see message_table.h.
#include "driver/runtime/errors/message_table.h"

#include <algorithm>
#include <iterator>

namespace vltq {

namespace {

// Turns a 32-bit code as written in the table into an HRESULT at compile time. Codes with the top
// bit set, such as 0x80044210, come out negative, while 0x00000000 and the 0x00047065 group stay
// zero or positive, so the table holds both kinds.
constexpr HRESULT Hr(uint32_t code) { return static_cast<HRESULT>(code); }

// index, HRESULT, text. Indices 2 to 4 were never assigned.
constexpr MessageTableRow kMessages[] = {
    {1, Hr(0x80044210u), "VelmoraTQ482X: An unexpected error occurred."},
    {5, Hr(0x80044214u), "VelmoraTQ482X: IO error: %1."},
    {6, Hr(0x80044215u), "VelmoraTQ482X: IO timeout error: %1."},
    {7, Hr(0x80044216u), "VelmoraTQ482X: Instrument model does not support this feature: %1."},
    {8, Hr(0x80044217u), "VelmoraTQ482X: Value out of range (%1) for method %2, parameter %3."},
    {9, Hr(0x80044218u), "VelmoraTQ482X: Error in call to wrapped driver: ViStatus = %1."},
    {10, Hr(0x80044001u), "VelmoraTQ482X: The value %1 must be set before operation %2 can be performed."},
    {11, Hr(0x00000000u), "VelmoraTQ482X: Success."},
    {12, Hr(0x00047065u), "VelmoraTQ482X: ID Query is not supported by this instrument."},
    {13, Hr(0x00047066u), "VelmoraTQ482X: Reset is not supported by this instrument."},
    {14, Hr(0x00047067u), "VelmoraTQ482X: Self test is not supported by this instrument."},
    {15, Hr(0x00047068u), "VelmoraTQ482X: Error query is not supported by this instrument."},
    {16, Hr(0x00047069u), "VelmoraTQ482X: Firmware revision query is not supported by this instrument."},
    {17, Hr(0x80047000u), "VelmoraTQ482X: Failure cannot recover."},
    {18, Hr(0x80047001u), "VelmoraTQ482X: Instrument error detected.  Use ErrorQuery() to determine the error(s)."},
    {19, Hr(0x80047002u), "VelmoraTQ482X: Cannot open file."},
    {20, Hr(0x80047003u), "VelmoraTQ482X: Error reading file."},
    {21, Hr(0x80047004u), "VelmoraTQ482X: Error writing file."},
    {22, Hr(0x8004700Bu), "VelmoraTQ482X: The pathname is invalid."},
    {23, Hr(0x80047010u), "VelmoraTQ482X: Invalid value (%1) for method %2, parameter %3."},
    {24, Hr(0x80047011u), "VelmoraTQ482X: Does not support this class-compliant feature: method %1"},
    {25, Hr(0x80047012u), "VelmoraTQ482X: Does not support this class-compliant feature: property %1."},
    {26, Hr(0x80047013u), "VelmoraTQ482X: Does not support this class-compliant feature:  (enumeration) value %1 passed as the value for parameter %2 in method %3."},
    {27, Hr(0x8004701Du), "VelmoraTQ482X: A connection to the instrument has not been established."},
    {28, Hr(0x80047020u), "VelmoraTQ482X: Unknown channel name."},
    {29, Hr(0x80047023u), "VelmoraTQ482X: Too many files are open."},
    {30, Hr(0x80047044u), "VelmoraTQ482X: A channel name is required."},
    {31, Hr(0x80047049u), "VelmoraTQ482X: The option string is missing an option name."},
    {32, Hr(0x8004704Au), "VelmoraTQ482X: The option string is missing an option value."},
    {33, Hr(0x8004704Bu), "VelmoraTQ482X: The %1 name in the option string is unknown."},
    {34, Hr(0x8004704Cu), "VelmoraTQ482X: The %1 value in the option string is unknown."},
    {35, Hr(0x80047056u), "VelmoraTQ482X: Could not allocate necessary memory."},
    {36, Hr(0x80047057u), "VelmoraTQ482X: Operation in progress."},
    {37, Hr(0x80047058u), "VelmoraTQ482X: Null pointer passed for method %1, parameter %2."},
    {38, Hr(0x80047059u), "VelmoraTQ482X: Unexpected response from instrument."},
    {39, Hr(0x8004705Bu), "VelmoraTQ482X: File not found."},
    {40, Hr(0x8004705Cu), "VelmoraTQ482X: Invalid file format."},
    {41, Hr(0x8004705Du), "VelmoraTQ482X: The instrument status is not available."},
    {42, Hr(0x8004705Eu), "VelmoraTQ482X: Instrument ID query failed."},
    {43, Hr(0x8004705Fu), "VelmoraTQ482X: Instrument reset failed."},
    {44, Hr(0x80047060u), "VelmoraTQ482X: Unknown resource."},
    {45, Hr(0x80047061u), "VelmoraTQ482X: The driver is already initialized."},
    {46, Hr(0x80047062u), "VelmoraTQ482X: The simulation state cannot be changed."},
    {47, Hr(0x80047063u), "VelmoraTQ482X: The number of levels in the selector is not valid for the %1 repeated capability."},
    {48, Hr(0x80047064u), "VelmoraTQ482X: The range %1 is not valid for the repeated capability %2."},
    {49, Hr(0x80047065u), "VelmoraTQ482X: Unknown name in selector."},
    {50, Hr(0x80047066u), "VelmoraTQ482X: The repeated capability selector is badly-formed."},
    {51, Hr(0x80047067u), "VelmoraTQ482X: Unknown physical repeated capability selector."},
    {52, Hr(0x80041001u), "VelmoraTQ482X: The trigger source is not set to software trigger."},
    {53, Hr(0x80042003u), "VelmoraTQ482X: Maximum time exceeded before the operation completed."},
    {54, Hr(0x8004200Au), "VelmoraTQ482X: The selected list is not defined."},
};

// Fails the build if a row is added out of index order, because FindMessage's binary search
// depends on that order. The comparison is strict less-than, so it checks non-decreasing order:
// two rows with the same index would still pass, and FindMessage would then return the first of
// them. Gaps, such as the unassigned 2 to 4, are allowed.
static_assert(std::is_sorted(std::begin(kMessages), std::end(kMessages),
                             [](const MessageTableRow& a, const MessageTableRow& b) { return a.index < b.index; }),
              "FindMessage searches the rows by index");

}  // namespace

// Hands out every row in index order. The array has static storage duration, so the span and the
// text pointers in its rows stay valid for the life of the program.
std::span<const MessageTableRow> MessageTable() noexcept { return kMessages; }

// Finds the row with exactly this index, or returns null. lower_bound gives the first row whose
// index is not less than the one asked for. For 3 that is the row for 5, which does not match, so
// the unassigned 2 to 4 yield null. So do 0 and negatives, which land on row 1, and anything above
// 54, which runs off the end.
const MessageTableRow* FindMessage(int32_t index) noexcept {
  // The comparator takes the row first and the searched index second, the argument order
  // lower_bound passes, so a bare int32_t can be searched for without building a row.
  const auto* it = std::lower_bound(std::begin(kMessages), std::end(kMessages), index,
                                    [](const MessageTableRow& row, int32_t i) { return row.index < i; });
  // The end test must come first, because an index above the last row leaves the iterator at end,
  // which must not be dereferenced.
  return it != std::end(kMessages) && it->index == index ? it : nullptr;
}

}  // namespace vltq
