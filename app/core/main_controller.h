// The main window's reactions: modulation groups and their frames, synchronisation,
// mode clamps, shape lists, pulse controls, the entry buttons, Send, Reset, W/D List.
#pragma once

#include "app/core/app_state.h"
#include "app/core/comm_setup.h"
#include "app/core/link_guard.h"
#include "app/core/ui.h"
#include "app/core/value_entry.h"
#include "app/core/width_delay_controller.h"

namespace wavorin {

// Every control has two entry points: the operator's choice and the program's set
// (New, the configuration reader). Option groups and check boxes react when their
// state changes, whoever changes it; setting a selected member to false leaves the
// group with none selected and runs nothing. Lists react to every operator choice
// (the same item again too) but to a program set only when the position changes.
class MainController {
 public:
  MainController(AppState& state, Ui& ui, CommSetup& setup, LinkGuard& guard,
                 WidthDelayController& widthDelay);
  MainController(const MainController&) = delete;
  MainController& operator=(const MainController&) = delete;

  void ChooseOption(Group g, int member);
  void SetOption(Group g, int member, bool selected);
  void ChooseCheck(Check c, bool checked);
  void SetCheck(Check c, bool checked);
  void ChooseListItem(List l, int position);
  void SetListItem(List l, int position);

  // The ten entry buttons (AMDepth to IntPulsePeriod).
  void ClickEntry(EntryButton b);
  void ClickSend();
  void ClickReset();
  void ClickWidthDelayList();

  // The close box or Exit: once no link operation runs, the setup window unloads
  // (writing setup.ini if it was loaded) and the program ends.
  void RequestClose();

 private:
  void OptionSelected(Group g, int member);
  void CheckChanged(Check c);
  void ListChosen(List l);
  void ModulationTypeChosen(Group g, int member);
  void ModeChosen(Group g, int member);
  void ShapeChosen(int slot);
  void TriggerChosen();
  void PulseModeChosen();
  void ClockChosen(int member);
  void ShowPeriodOrPRF();
  void ApplyRandomRule();
  void DisableSynch();
  void MarkWaveformsChanged();
  void SendOn() { state_.SettingChanged(); }

  AppState& state_;
  Ui& ui_;
  CommSetup& setup_;
  LinkGuard& guard_;
  WidthDelayController& widthDelay_;
};

}  // namespace wavorin
