// The communications setup window: which link (serial or GPIB), the serial port and
// speed, the GPIB address, kept in setup.ini under the data root between runs.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/core/app_state.h"
#include "app/core/link.h"
#include "app/core/link_guard.h"
#include "app/core/ui.h"

namespace wavorin {

inline constexpr int kSerialPort = 0;  // CommType members
inline constexpr int kGpib = 1;
inline constexpr int kCommPortCount = 5;   // "None", "COM1" to "COM4"
inline constexpr int kGpibAddressCount = 31;  // "None", "1" to "30"

struct SetupState {
  OptionGroup commType;  // "Communication Type": Serial Port, GPIB
  OptionGroup baud;      // "Serial Baud Rate": 9600 bps, 19200 bps
  int commList = 1;      // list index = port number, 0 "None"
  bool commListEnabled = false;
  int gpibPort = 5;      // list index = address, 0 "None"
  std::string gpibText = "5";  // what the address box shows (the operator may type)
  bool gpibPortEnabled = true;
  bool operator==(const SetupState&) const = default;
};

class CommSetup {
 public:
  CommSetup(Ui& ui, LinkGuard& guard, std::filesystem::path dataRoot);
  CommSetup(const CommSetup&) = delete;
  CommSetup& operator=(const CommSetup&) = delete;

  // The links the choice picks from (either may be null: nothing is done).
  void UseLinks(Link* serial, Link* gpib);

  // The window loads, and setup.ini is read, on the first Show or ChosenLink (every
  // link operation picks its link first).
  bool loaded() const { return loaded_; }
  // What the window shows; the links read their port, speed and address here.
  const SetupState& state() const { return state_; }
  // The serial link when Serial Port is chosen, the GPIB link when GPIB is, else null.
  Link* ChosenLink();
  static const char* CommPortText(int index);  // "None", "COM1", ...

  // The Setup menu: load, remember the choices, show modally.
  void Show();

  // The window's controls. Option members react when they become selected.
  void ChooseCommType(int member);
  void ChooseBaud(int member);
  void ChooseCommPort(int index);
  void ChooseGpibAddress(int index);
  // Enter in the address box: 1 to 30 (halves to the even neighbour) selects that
  // address and the box keeps the text; anything else beeps and selects 5.
  void EnterAddress(std::string_view text);
  void ClickOk();
  void ClickCancel();
  void ClickTest();

  // The program's end: writes setup.ini if the window was loaded during the run, whole
  // or not at all. A failed write loses the choices and keeps the old file; the program
  // still ends.
  void Unload();

  std::filesystem::path SetupFile() const { return dataRoot_ / "setup.ini"; }

 private:
  void EnsureLoaded();
  void Load();
  void Activate();
  void SetCommType(int member, bool selected);
  void SetBaud(int member, bool selected);
  void LinkTypeChosen(int member);
  void SelectGpibAddress(int index);

  Ui& ui_;
  LinkGuard& guard_;
  std::filesystem::path dataRoot_;
  Link* serial_ = nullptr;
  Link* gpib_ = nullptr;
  bool loaded_ = false;
  SetupState state_;
  // The choices as the window was last activated, for Cancel.
  int savedCommType_ = kGpib;
  int savedBaud_ = 0;
  int savedCommPort_ = 1;
  int savedGpibAddress_ = 5;
};

}  // namespace wavorin
