// One link operation at a time: presses of Send, Reset and Test while a send lets
// window events run are ignored, and a close request waits for the send to return.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "platform/time/clock.h"
#include "tests/app/core/started_core.h"

namespace {

using namespace std::chrono_literals;
using wavorin_test::FakePacer;
using wavorin_test::StartedCore;

TEST(LinkGuard, OperationsDuringASendAreIgnoredAndTheCloseWaits) {
  platform_time::FakeClock clock(platform_time::LocalTime{2026, 12, 14, 9, 0, 0, 0, 1});
  platform_time::ScopedClock useClock(clock);
  StartedCore app;
  FakePacer pacer;

  struct During {
    bool linkActionsEnabled = true;
    int closes = -1;
    bool setupWritten = true;
    std::chrono::steady_clock::duration waited{};
  } during;
  app.gpib.during = [&] {
    pacer.events.push_back([&] { app.main.ClickSend(); });
    pacer.events.push_back([&] { app.main.ClickReset(); });
    pacer.events.push_back([&] { app.core.setup.ClickTest(); });
    pacer.events.push_back([&] { app.main.RequestClose(); });
    const auto start = pacer.Now();
    pacer.Pause(100ms);
    pacer.Pump();
    during.waited = pacer.Now() - start;
    during.linkActionsEnabled = app.state.linkActionsEnabled;
    during.closes = app.ui.closes;
    during.setupWritten = std::filesystem::exists(app.core.setup.SetupFile());
  };

  app.main.ClickSend();

  EXPECT_EQ(app.gpib.calls, std::vector<std::string>{"send"});
  EXPECT_FALSE(during.linkActionsEnabled);
  EXPECT_EQ(during.closes, 0);
  EXPECT_FALSE(during.setupWritten);
  EXPECT_EQ(during.waited, 100ms);
  EXPECT_EQ(clock.TotalSlept(), 100ms);
  // Afterwards: the close ran once, the setup was saved on the way out, and the
  // ignored Reset marked no waveform.
  EXPECT_EQ(app.ui.closes, 1);
  EXPECT_TRUE(std::filesystem::exists(app.core.setup.SetupFile()));
  EXPECT_TRUE(app.state.linkActionsEnabled);
  EXPECT_EQ(app.ui.busyPointer, (std::vector<bool>{true, false}));
  for (int k = 1; k <= 3; ++k) EXPECT_FALSE(app.state.slot(k).changed);
}

TEST(LinkGuard, OperationsOneAfterAnotherAllRun) {
  StartedCore app;
  app.main.ClickSend();
  app.main.ClickReset();
  app.core.setup.ClickTest();
  app.main.ClickSend();
  EXPECT_EQ(app.gpib.calls, (std::vector<std::string>{"send", "reset", "test", "send"}));
}

TEST(LinkGuard, ACloseWithNothingRunningClosesAtOnce) {
  StartedCore app;
  app.main.RequestClose();
  EXPECT_EQ(app.ui.closes, 1);
  // The setup window was never loaded, so no setup.ini.
  EXPECT_FALSE(std::filesystem::exists(app.core.setup.SetupFile()));
}

TEST(LinkGuard, AnOperationThatThrowsFreesTheLink) {
  StartedCore app;
  app.gpib.during = [] { throw std::runtime_error("lost"); };
  EXPECT_THROW(app.main.ClickSend(), std::runtime_error);
  EXPECT_TRUE(app.state.linkActionsEnabled);
  EXPECT_EQ(app.ui.busyPointer, (std::vector<bool>{true, false}));
  app.gpib.during = nullptr;
  app.main.ClickSend();
  EXPECT_EQ(app.gpib.calls.size(), 2u);
}

}  // namespace
