// The program's UI port for benchmarks: nobody answers or looks, and the last message
// shown is kept, which means the measured operation failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/ui.h"

namespace bench {

class QuietUi : public wavorin::Ui {
 public:
  std::string message;
  std::optional<std::string> AskText(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  void ShowMessage(std::string_view, std::string_view text) override { message = text; }
  std::optional<std::string> AskOpenFile(const wavorin::FileDialog&) override { return std::nullopt; }
  std::optional<std::string> AskSaveFile(const wavorin::FileDialog&) override { return std::nullopt; }
  void Beep() override {}
  void SetBusyPointer(bool) override {}
  void RepaintStatus() override {}
  void RepaintProgress() override {}
  void ShowModal(wavorin::ModalWindow) override {}
  void HideModal(wavorin::ModalWindow) override {}
  void Close() override {}
};

}  // namespace bench
