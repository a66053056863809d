// The communications setup window and setup.ini.
#include "app/core/comm_setup.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <utility>

#include "app/core/atomic_file.h"
#include "app/core/operator_number.h"
#include "platform/files/files.h"

namespace wavorin {
namespace {

// setup.ini: six signed 16-bit values, least significant byte first, no header.
//   0  Serial Port selected (-1 yes, 0 no)    1  GPIB selected
//   2  9600 bps selected                      3  19200 bps selected
//   4  CommList index                         5  GPIBPort index
constexpr size_t kSetupValues = 6;

int16_t Selected(const OptionGroup& g, int member) { return g.selected == member ? -1 : 0; }

// Nearest whole number, halves to the even neighbour (2.5 is 2, 3.5 is 4).
int RoundHalfEven(double v) {
  double whole = std::floor(v);
  const double fraction = v - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2) != 0)) whole += 1;
  return int(whole);
}

OptionGroup DesignGroup(int selected, bool enabled) {
  OptionGroup g;
  g.selected = selected;
  g.enabled[0] = g.enabled[1] = enabled;
  return g;
}

}  // namespace

CommSetup::CommSetup(Ui& ui, LinkGuard& guard, std::filesystem::path dataRoot)
    : ui_(ui), guard_(guard), dataRoot_(std::move(dataRoot)) {
  // As designed: GPIB chosen, so the serial controls start disabled.
  state_.commType = DesignGroup(kGpib, true);
  state_.baud = DesignGroup(0, false);
}

void CommSetup::UseLinks(Link* serial, Link* gpib) {
  serial_ = serial;
  gpib_ = gpib;
}

const char* CommSetup::CommPortText(int index) {
  static const char* const kPorts[kCommPortCount] = {"None", "COM1", "COM2", "COM3", "COM4"};
  return index >= 0 && index < kCommPortCount ? kPorts[index] : "";
}

Link* CommSetup::ChosenLink() {
  EnsureLoaded();
  if (state_.commType.selected == kSerialPort) return serial_;
  if (state_.commType.selected == kGpib) return gpib_;
  return nullptr;
}

void CommSetup::EnsureLoaded() {
  if (!loaded_) Load();
}

void CommSetup::Load() {
  loaded_ = true;
  state_.commList = 1;
  SelectGpibAddress(5);

  // Reading never creates the file; whatever it does not hold keeps the initial choice.
  // Anything but a regular file (a FIFO: not waited on) holds nothing.
  files::FileDescriptor in(files::OpenRegularFile(SetupFile()));
  if (in.get() < 0) return;
  unsigned char bytes[kSetupValues * 2] = {};
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::read(in.get(), bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  const size_t held = got / 2;
  for (size_t i = 0; i < held; ++i) {
    const int16_t v = int16_t(uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    switch (i) {
      case 0: SetCommType(kSerialPort, v != 0); break;
      case 1: SetCommType(kGpib, v != 0); break;
      case 2: SetBaud(0, v != 0); break;
      case 3: SetBaud(1, v != 0); break;
      case 4:
        if (v >= 0 && v < kCommPortCount) state_.commList = v;
        break;
      case 5:
        if (v >= 0 && v < kGpibAddressCount) SelectGpibAddress(v);
        break;
    }
  }
}

void CommSetup::Show() {
  EnsureLoaded();
  Activate();
  ui_.ShowModal(ModalWindow::kSetup);
}

void CommSetup::Activate() {
  savedCommType_ = state_.commType.selected == kSerialPort ? kSerialPort : kGpib;
  savedBaud_ = state_.baud.selected == 0 ? 0 : 1;
  savedCommPort_ = state_.commList;
  savedGpibAddress_ = state_.gpibPort;
}

void CommSetup::SetCommType(int member, bool selected) {
  if (member < 0 || member > 1) return;
  if (!selected) {
    if (state_.commType.selected == member) state_.commType.selected = -1;
    return;
  }
  if (state_.commType.selected == member) return;
  state_.commType.selected = member;
  LinkTypeChosen(member);
}

void CommSetup::SetBaud(int member, bool selected) {
  if (member < 0 || member > 1) return;
  if (selected) state_.baud.selected = member;
  else if (state_.baud.selected == member) state_.baud.selected = -1;
}

void CommSetup::LinkTypeChosen(int member) {
  const bool serial = member == kSerialPort;
  state_.baud.enabled[0] = state_.baud.enabled[1] = serial;
  state_.commListEnabled = serial;
  state_.gpibPortEnabled = !serial;
}

void CommSetup::SelectGpibAddress(int index) {
  state_.gpibPort = index;
  state_.gpibText = index == 0 ? "None" : std::to_string(index);
}

void CommSetup::ChooseCommType(int member) { SetCommType(member, true); }
void CommSetup::ChooseBaud(int member) { SetBaud(member, true); }

void CommSetup::ChooseCommPort(int index) {
  if (index >= 0 && index < kCommPortCount) state_.commList = index;
}

void CommSetup::ChooseGpibAddress(int index) {
  if (index >= 0 && index < kGpibAddressCount) SelectGpibAddress(index);
}

void CommSetup::EnterAddress(std::string_view text) {
  const std::optional<double> v = ParseOperatorNumber(text);
  if (v && *v >= 1 && *v <= 30) {
    state_.gpibPort = RoundHalfEven(*v);
    state_.gpibText = std::string(text);
    return;
  }
  ui_.Beep();
  SelectGpibAddress(5);
}

void CommSetup::ClickOk() { ui_.HideModal(ModalWindow::kSetup); }

void CommSetup::ClickCancel() {
  SetCommType(savedCommType_, true);
  SetBaud(savedBaud_, true);
  state_.commList = savedCommPort_;
  SelectGpibAddress(savedGpibAddress_);
  ui_.HideModal(ModalWindow::kSetup);
}

void CommSetup::ClickTest() {
  guard_.Run([this] {
    BusyPointer busy(ui_);
    if (Link* link = ChosenLink()) link->Test();
  });
}

void CommSetup::Unload() {
  if (!loaded_) return;
  loaded_ = false;
  const int16_t values[kSetupValues] = {
      Selected(state_.commType, kSerialPort), Selected(state_.commType, kGpib),
      Selected(state_.baud, 0),               Selected(state_.baud, 1),
      int16_t(state_.commList),               int16_t(state_.gpibPort)};
  uint8_t bytes[kSetupValues * 2];
  for (size_t i = 0; i < kSetupValues; ++i) {
    bytes[2 * i] = uint16_t(values[i]) & 0xFF;
    bytes[2 * i + 1] = uint16_t(values[i]) >> 8;
  }
  // Whole or not at all: a failed write (a full disk, a read-only file) keeps the
  // previous file, and the choices of this run are lost without a message.
  WriteFileAtomically(SetupFile(), bytes);
}

}  // namespace wavorin
