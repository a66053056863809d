// The configuration file's item table and its codec.
#include "app/core/config_codec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <string_view>

#include "app/core/names.h"
#include "app/core/value_entry.h"

namespace wavorin {
namespace {

// The kind of an item decides its size in the file (SizeOf) and, for every kind but text, the
// two-byte tag that starts it.
enum class Kind : uint8_t { kBoolean, kInteger, kDouble, kText };

constexpr uint16_t kTagBoolean = 11;  // the tags are the variant type codes
constexpr uint16_t kTagInteger = 2;
constexpr uint16_t kTagDouble = 5;

// Booleans and integers are a 2-byte tag plus a 2-byte value, and doubles a tag plus 8 bytes. Text
// has no tag and spans kNameLength bytes: 12 here, since TableIsContiguous accepts Caption(32)
// followed by the double at 44.
constexpr size_t SizeOf(Kind k) {
  switch (k) {
    case Kind::kBoolean:
    case Kind::kInteger: return 4;
    case Kind::kDouble: return 10;
    case Kind::kText: return kNameLength;
  }
  // This is reached only for a value outside the four kinds, and it keeps every path of the
  // constexpr function returning.
  return 0;
}

// What an item reads or writes.
enum class Holds : uint8_t {
  kFixed,         // a constant: `member` 0 or 1
  kOption,        // group `index`, member `member`: selected
  kEdgeEnabled,   // IntPulseTrigEdg member `member`: enabled
  kFrame,         // frame `index`: visible
  kCheck,         // check box `index`: ticked
  kList,          // list `index`: position
  kValue,         // a module value
  kPulseValue,    // a pulse's width or delay, pulse `index`
  kCaption,       // a main-window caption
  kPulseCaption,  // a width-window caption, pulse `index`
  kWaveName,      // the file name of slot `index`
};

// One row of kItems. Only the member pointer that matches `holds` is set, and the others stay
// null. `index` and `member` mean what the Holds comments give for that holds value.
struct Item {
  Kind kind;
  int offset;
  Holds holds;
  int index = 0;
  int member = 0;
  double ModuleValues::*value = nullptr;
  std::array<double, 4> ModuleValues::*pulseValue = nullptr;
  std::string Captions::*caption = nullptr;
  std::array<std::string, 4> WidthDelayWindow::*pulseCaption = nullptr;
};

// The factories fill the fields in declaration order. The number of leading nulls decides which of
// the four member pointers is set, so adding a field to Item means checking every factory.
constexpr Item Option(int offset, Group g, int member) {
  return {Kind::kBoolean, offset, Holds::kOption, int(g), member};
}
// The constant sits in `member`, where BooleanOf reads it for writing. ApplyConfiguration ignores
// it when reading.
constexpr Item Fixed(int offset, bool value) {
  return {Kind::kBoolean, offset, Holds::kFixed, 0, value ? 1 : 0};
}
// The group is always kIntPulseTrigEdg. `member` picks which of its enabled flags the item
// carries.
constexpr Item EdgeEnabled(int offset, int member) {
  return {Kind::kBoolean, offset, Holds::kEdgeEnabled, int(Group::kIntPulseTrigEdg), member};
}
constexpr Item Visible(int offset, Frame f) {
  return {Kind::kBoolean, offset, Holds::kFrame, int(f)};
}
constexpr Item Ticked(int offset, Check c) {
  return {Kind::kBoolean, offset, Holds::kCheck, int(c)};
}
constexpr Item Position(int offset, List l) {
  return {Kind::kInteger, offset, Holds::kList, int(l)};
}
constexpr Item Value(int offset, double ModuleValues::*v) {
  return {Kind::kDouble, offset, Holds::kValue, 0, 0, v};
}
constexpr Item PulseValue(int offset, std::array<double, 4> ModuleValues::*v, int pulse) {
  return {Kind::kDouble, offset, Holds::kPulseValue, pulse, 0, nullptr, v};
}
constexpr Item Caption(int offset, std::string Captions::*c) {
  return {Kind::kText, offset, Holds::kCaption, 0, 0, nullptr, nullptr, c};
}
constexpr Item PulseCaption(int offset, std::array<std::string, 4> WidthDelayWindow::*c,
                            int pulse) {
  return {Kind::kText, offset, Holds::kPulseCaption, pulse, 0, nullptr, nullptr, nullptr, c};
}
// The table uses slots 1 to 3, which are PM, FM and AM in file order.
constexpr Item WaveName(int offset, int slot) {
  return {Kind::kText, offset, Holds::kWaveName, slot};
}

using MV = ModuleValues;
using C = Captions;
using WD = WidthDelayWindow;

// The file, item 1 first. Each row: kind, byte offset, what it holds.
constexpr std::array<Item, kConfigItemCount> kItems = {{
    Option(0, Group::kScan, 0),
    Option(4, Group::kScan, 1),
    Visible(8, Frame::kExtPulse),
    Option(12, Group::kExtPulsePolarity, 0),
    Option(16, Group::kExtPulsePolarity, 1),
    Fixed(20, false),
    Fixed(24, true),
    Visible(28, Frame::kIntPulse),
    Caption(32, &C::periodPRF),
    Value(44, &MV::pulsePeriodMs),  // 10
    Value(54, &MV::pulsePRFkHz),
    Caption(64, &C::intPulsePeriod),
    Caption(76, &C::intPulsePerUnit),
    Position(88, List::kIntPulseMode),
    Option(92, Group::kIntPulsePer, 0),
    Option(96, Group::kIntPulsePer, 1),
    Option(100, Group::kIntPulseClock, 0),
    Option(104, Group::kIntPulseClock, 1),
    Option(108, Group::kIntPulsePolarity, 0),
    Option(112, Group::kIntPulsePolarity, 1),  // 20
    Fixed(116, false),
    Fixed(120, true),
    Option(124, Group::kIntPulseTrigEdg, 0),
    Option(128, Group::kIntPulseTrigEdg, 1),
    EdgeEnabled(132, 0),
    EdgeEnabled(136, 1),
    Option(140, Group::kFMPM, 0),
    Option(144, Group::kFMPM, 1),
    Option(148, Group::kFMPM, 2),
    Option(152, Group::kFMPM, 3),  // 30
    Option(156, Group::kFMPM, 4),
    Option(160, Group::kPulse, 0),
    Option(164, Group::kPulse, 1),
    Option(168, Group::kPulse, 2),
    Visible(172, Frame::kIntPM),
    Value(176, &MV::pmDeviationRad),
    Caption(186, &C::pmDev),
    Value(198, &MV::pmRateKHz),
    Caption(208, &C::pmRate),
    Option(220, Group::kIntPMMode, 0),  // 40
    Option(224, Group::kIntPMMode, 1),
    Option(228, Group::kIntPMMode, 2),
    WaveName(232, 1),
    Position(244, List::kWaveList1),
    Visible(248, Frame::kExtPM),
    Value(252, &MV::pmSensRadPerVolt),
    Caption(262, &C::pmSens),
    Fixed(274, true),
    Fixed(278, false),
    Fixed(282, false),  // 50
    Fixed(286, true),
    Option(290, Group::kExtPMMode, 0),
    Option(294, Group::kExtPMMode, 1),
    Visible(298, Frame::kIntFM),
    Value(302, &MV::fmDeviationMHz),
    Caption(312, &C::fmDev),
    Value(324, &MV::fmRateKHz),
    Caption(334, &C::fmRate),
    Option(346, Group::kIntFMMode, 0),
    Option(350, Group::kIntFMMode, 1),  // 60
    Option(354, Group::kIntFMMode, 2),
    Option(358, Group::kIntFMMode, 3),
    Option(362, Group::kIntFMMode, 4),
    WaveName(366, 2),
    Position(378, List::kWaveList2),
    Visible(382, Frame::kExtFM),
    Value(386, &MV::fmSensMHzPerVolt),
    Caption(396, &C::fmSens),
    Fixed(408, true),
    Fixed(412, false),  // 70
    Fixed(416, false),
    Fixed(420, true),
    Option(424, Group::kExtFMMode, 0),
    Option(428, Group::kExtFMMode, 1),
    Option(432, Group::kExtFMMode, 2),
    Option(436, Group::kExtFMMode, 3),
    Option(440, Group::kAM, 0),
    Option(444, Group::kAM, 1),
    Option(448, Group::kAM, 2),
    Visible(452, Frame::kIntAM),  // 80
    Value(456, &MV::amDepthPercent),
    Value(466, &MV::amDepthDB),
    Caption(476, &C::amDepth),
    Caption(488, &C::amDepthUnit),
    Value(500, &MV::amRateKHz),
    Caption(510, &C::amRate),
    Option(522, Group::kIntAMMode, 0),
    Option(526, Group::kIntAMMode, 1),
    Option(530, Group::kIntAMMode, 2),
    WaveName(534, 3),  // 90
    Position(546, List::kWaveList3),
    Visible(550, Frame::kExtAM),
    Value(554, &MV::amSensPercentPerVolt),
    Value(564, &MV::amSensDBPerVolt),
    Caption(574, &C::amSens),
    Caption(586, &C::amSensUnit),
    Fixed(598, true),
    Fixed(602, false),
    Fixed(606, false),
    Fixed(610, true),  // 100
    Option(614, Group::kExtAMMode, 0),
    Option(618, Group::kExtAMMode, 1),
    // The four pulse groups, 68 bytes each.
    PulseValue(622, &MV::pulseWidthMs, 0),
    PulseCaption(632, &WD::widthCaption, 0),
    PulseCaption(644, &WD::widthUnit, 0),
    PulseValue(656, &MV::pulseDelayMs, 0),
    PulseCaption(666, &WD::delayCaption, 0),
    PulseCaption(678, &WD::delayUnit, 0),
    PulseValue(690, &MV::pulseWidthMs, 1),
    PulseCaption(700, &WD::widthCaption, 1),  // 110
    PulseCaption(712, &WD::widthUnit, 1),
    PulseValue(724, &MV::pulseDelayMs, 1),
    PulseCaption(734, &WD::delayCaption, 1),
    PulseCaption(746, &WD::delayUnit, 1),
    PulseValue(758, &MV::pulseWidthMs, 2),
    PulseCaption(768, &WD::widthCaption, 2),
    PulseCaption(780, &WD::widthUnit, 2),
    PulseValue(792, &MV::pulseDelayMs, 2),
    PulseCaption(802, &WD::delayCaption, 2),
    PulseCaption(814, &WD::delayUnit, 2),  // 120
    PulseValue(826, &MV::pulseWidthMs, 3),
    PulseCaption(836, &WD::widthCaption, 3),
    PulseCaption(848, &WD::widthUnit, 3),
    PulseValue(860, &MV::pulseDelayMs, 3),
    PulseCaption(870, &WD::delayCaption, 3),
    PulseCaption(882, &WD::delayUnit, 3),
    Ticked(894, Check::kRandomWfm3),
    Ticked(898, Check::kRandomWfm2),
    Ticked(902, Check::kRandomWfm1),
    Ticked(906, Check::kSynch),  // 130
    Ticked(910, Check::kSynchRnd),
}};

// The items follow each other without gaps and fill the file: 73 Booleans, 4 integers,
// 21 doubles and 33 texts.
constexpr bool TableIsContiguous() {
  // The running end of the previous item. Each row must start exactly there.
  size_t at = 0;
  for (const Item& item : kItems) {
    // A row whose offset drifts from the sum of the sizes before it fails the static_assert at
    // compile time. For example, the double Value(44) ends at 54, where the next row starts.
    if (size_t(item.offset) != at) return false;
    at += SizeOf(item.kind);
  }
  // The last item, Ticked(910), is a Boolean that ends at 914, which equals kConfigFileSize.
  return at == kConfigFileSize;
}
// The bool comparison adds 0 or 1. The asserted counts give 73·4 + 4·4 + 21·10 + 33·12 = 292 + 16
// + 210 + 396 = 914 bytes.
constexpr int CountOf(Kind k) {
  int n = 0;
  for (const Item& item : kItems) n += item.kind == k;
  return n;
}
static_assert(TableIsContiguous());
static_assert(CountOf(Kind::kBoolean) == 73 && CountOf(Kind::kInteger) == 4 &&
              CountOf(Kind::kDouble) == 21 && CountOf(Kind::kText) == 33);

// The progress panel's steps: the percentage shown once an item has been written or
// read. The reader's first step comes one item later than the writer's.
struct ProgressStep {
  // The 1-based item after which the writer reports `percent`.
  int writerItem;
  // The 1-based item after which the reader reports `percent`.
  int readerItem;
  int percent;
};
constexpr ProgressStep kProgressSteps[] = {
    {14, 15, 10}, {31, 31, 20}, {45, 45, 30}, {63, 63, 40},   {76, 76, 50},
    {93, 93, 60}, {102, 102, 70}, {126, 126, 90}, {131, 131, 100},
};

// `item` is 1-based, as both loops pass i + 1. Every step is scanned, and an empty sink makes this
// a no-op. Item 14 reports 10% while writing, but the reader reports 10% only at item 15.
void ReportProgress(int item, bool writer, const ProgressSink& progress) {
  if (!progress) return;
  for (const ProgressStep& step : kProgressSteps)
    if ((writer ? step.writerItem : step.readerItem) == item) progress(step.percent);
}

// ---- Little-endian fields -----------------------------------------------------------

void Put16(uint8_t* at, uint16_t v) {
  // Low byte first. For example, 0xFFFF becomes FF FF and 11 becomes 0B 00.
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}
// The bytes are promoted to int before the shift, so the high byte is not lost before the uint16_t
// cast.
uint16_t Get16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }
void Put64(uint8_t* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = uint8_t(v >> (8 * i));
}
uint64_t Get64(const uint8_t* at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(at[i]) << (8 * i);
  return v;
}

// Text items have no tag. ItemIsWellFormed returns for them before calling TagOf, so the default
// branch serves doubles.
uint16_t TagOf(Kind k) {
  switch (k) {
    case Kind::kBoolean: return kTagBoolean;
    case Kind::kInteger: return kTagInteger;
    default: return kTagDouble;
  }
}

// ---- Reading and writing the state ------------------------------------------------

bool BooleanOf(const AppState& s, const Item& item) {
  // Only Boolean rows reach this function, and their holds values are the five cases. The default
  // returns false for anything else.
  switch (item.holds) {
    case Holds::kFixed: return item.member != 0;
    case Holds::kOption: return s.selected(Group(item.index), item.member);
    case Holds::kEdgeEnabled: return s.group(Group(item.index)).enabled[size_t(item.member)];
    case Holds::kFrame: return s.frame(Frame(item.index));
    case Holds::kCheck: return s.check(Check(item.index)).checked;
    default: return false;
  }
}

// A pulse row indexes the per-pulse array by its pulse number, and every other double row reads
// its single value.
double DoubleOf(const AppState& s, const Item& item) {
  if (item.holds == Holds::kPulseValue) return (s.values.*item.pulseValue)[size_t(item.index)];
  return s.values.*item.value;
}

// This returns a reference into the state. The default case serves kWaveName, indexing the slot by
// `index`.
const std::string& TextOf(const AppState& s, const Item& item) {
  switch (item.holds) {
    case Holds::kCaption: return s.captions.*item.caption;
    case Holds::kPulseCaption: return (s.widthDelay.*item.pulseCaption)[size_t(item.index)];
    default: return s.slot(item.index).fileName;
  }
}

bool IsCaption(const Item& item) {
  return item.holds == Holds::kCaption || item.holds == Holds::kPulseCaption;
}

bool IsWaveList(List l) {
  return l == List::kWaveList1 || l == List::kWaveList2 || l == List::kWaveList3;
}

// This checks one item in place, and the caller has already made sure the whole field lies within
// the bytes.
bool ItemIsWellFormed(const Item& item, const uint8_t* at) {
  if (item.kind == Kind::kText) {
    const std::string_view field(reinterpret_cast<const char*>(at), kNameLength);
    // The reader keeps a caption only up to its first blank, so a caption field must hold one.
    if (IsCaption(item)) return field.find(' ') != std::string_view::npos;
    // Waveform names are kept whole when read. A '/' or NUL in one is refused here.
    return field.find('/') == std::string_view::npos &&
           field.find('\0') == std::string_view::npos;
  }
  // Booleans, integers and doubles must start with their own kind's tag, so a Boolean tag where a
  // double is expected fails.
  if (Get16(at) != TagOf(item.kind)) return false;
  if (item.kind == Kind::kInteger) {
    // The position is read as signed, so FF FF is −1 and fails the lower bound.
    const int position = int16_t(Get16(at + 2));
    return position >= 0 && position < ItemCount(List(item.index));
  }
  if (item.kind == Kind::kDouble) {
    // Only what the value's entry box allows: anything else would show a caption that
    // no longer fits the file when it is saved again.
    const double v = std::bit_cast<double>(Get64(at + 2));
    if (!std::isfinite(v)) return false;
    return item.holds == Holds::kPulseValue ? EntryCanLeave(item.pulseValue, v) : EntryCanLeave(item.value, v);
  }
  // A Boolean needs only its tag. Any value is accepted, and the reader treats any nonzero value
  // as true.
  return true;
}

}  // namespace

// The image starts zeroed. Because the table is contiguous and fills kConfigFileSize, every byte
// is then written by exactly one item.
ConfigImage EncodeConfiguration(const AppState& s, const ProgressSink& progress) {
  ConfigImage image{};
  for (size_t i = 0; i < kItems.size(); ++i) {
    const Item& item = kItems[i];
    uint8_t* at = image.data() + item.offset;
    switch (item.kind) {
      case Kind::kBoolean:
        Put16(at, kTagBoolean);
        // True is written as all bits set (FF FF) and false as 0.
        Put16(at + 2, BooleanOf(s, item) ? 0xFFFF : 0);
        break;
      case Kind::kInteger:
        Put16(at, kTagInteger);
        // The list position is stored as a signed 16-bit value, so −1 would become FF FF.
        Put16(at + 2, uint16_t(int16_t(s.list(List(item.index)))));
        break;
      case Kind::kDouble:
        Put16(at, kTagDouble);
        Put64(at + 2, std::bit_cast<uint64_t>(DoubleOf(s, item)));
        break;
      case Kind::kText: {
        // The state's text is padded by PadName, and its bytes are copied into the item's field
        // without a tag.
        const std::string field = PadName(TextOf(s, item));
        std::copy(field.begin(), field.end(), at);
        break;
      }
    }
    ReportProgress(int(i + 1), true, progress);
  }
  return image;
}

// The result is 1-based. A 100-byte input passes items 1 to 16 (Option(96) ends at 100) and
// returns 17. An empty input returns 1.
int FirstBadItem(std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < kItems.size(); ++i) {
    const Item& item = kItems[i];
    // The bound is checked before the field is read, so a short file never reads past `bytes`.
    if (size_t(item.offset) + SizeOf(item.kind) > bytes.size()) return int(i + 1);
    if (!ItemIsWellFormed(item, bytes.data() + item.offset)) return int(i + 1);
  }
  return 0;
}

// This reads without bounds checks, so it expects bytes for which FirstBadItem returned 0.
void ApplyConfiguration(std::span<const uint8_t> bytes, AppState& s, MainController& main,
                        const ProgressSink& progress) {
  for (size_t i = 0; i < kItems.size(); ++i) {
    const Item& item = kItems[i];
    const uint8_t* at = bytes.data() + item.offset;
    // This is computed for every item, but only the Boolean cases use it. For other kinds it
    // simply reads bytes 2 to 3 of the field.
    const bool on = Get16(at + 2) != 0;  // a Boolean: any set bit is true
    switch (item.holds) {
      // Fixed items carry nothing to restore.
      case Holds::kFixed:
        break;
      case Holds::kOption:
        // Options and checks go through the controller, so each one's reaction runs before the
        // next item is applied.
        main.SetOption(Group(item.index), item.member, on);
        break;
      case Holds::kEdgeEnabled:
        s.group(Group(item.index)).enabled[size_t(item.member)] = on;
        break;
      case Holds::kFrame:
        s.frame(Frame(item.index)) = on;
        break;
      case Holds::kCheck:
        main.SetCheck(Check(item.index), on);
        break;
      case Holds::kList: {
        const List list = List(item.index);
        // The same signed reading as in the check, so a valid position is between 0 and the list's
        // item count.
        const int position = int16_t(Get16(at + 2));
        main.SetListItem(list, position);
        // Random access is on offer for the user-defined shape alone; the box's own
        // ticked state comes later in the file.
        if (IsWaveList(list)) {
          // Maps the wave list to its slot number, with kWaveList1 giving slot 1.
          const int slot = int(list) - int(List::kWaveList1) + 1;
          s.check(RandomWfm(slot)).enabled = position == kUserDefinedWave;
        }
        break;
      }
      case Holds::kValue:
        // The double is restored from its raw 8 bytes. The check has already required it to be
        // finite and acceptable to its entry box.
        s.values.*item.value = std::bit_cast<double>(Get64(at + 2));
        break;
      case Holds::kPulseValue:
        (s.values.*item.pulseValue)[size_t(item.index)] = std::bit_cast<double>(Get64(at + 2));
        break;
      case Holds::kCaption:
      case Holds::kPulseCaption: {
        const std::string_view field(reinterpret_cast<const char*>(at), kNameLength);
        // The caption ends at the first blank, which the check guarantees exists. A field holding
        // "1.000" followed by blanks gives "1.000".
        const std::string caption(field.substr(0, field.find(' ')));
        if (item.holds == Holds::kCaption) s.captions.*item.caption = caption;
        else (s.widthDelay.*item.pulseCaption)[size_t(item.index)] = caption;
        break;
      }
      case Holds::kWaveName:
        // All kNameLength bytes are kept, padding included, so the name keeps the same padded form
        // that EncodeConfiguration writes.
        s.slot(item.index).fileName.assign(reinterpret_cast<const char*>(at), kNameLength);
        break;
    }
    // Progress is reported after the item has been applied, with a 1-based number, matching the
    // reader's column of kProgressSteps.
    ReportProgress(int(i + 1), false, progress);
  }
}

}  // namespace wavorin
