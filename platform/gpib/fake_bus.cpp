// The in-memory bus and its controller.
#include "platform/gpib/fake_bus.h"

#include "platform/gpib/backend.h"
#include "platform/gpib/gpib.h"

namespace gpib {
namespace {

// Every session of this kind works on the one shared bus: its writes go to the bus's list with its
// own address and END setting, and its reads take from the bus's single reply queue. So two
// sessions read the same replies in turn.
class FakeDevice : public Device {
 public:
  FakeDevice(FakeBus& bus, int pad, bool end) : bus_(bus), pad_(pad), end_(end) {}
  // Counts each session that is destroyed, as ibonl with 0 does.
  ~FakeDevice() override { ++bus_.closes; }

  Outcome Write(std::string_view bytes) override {
    // failWrite counts from 1 over every write on the bus: with two writes recorded and failWrite
    // 3, the next write times out, is not recorded, and clears failWrite so that only that one
    // fails.
    if (bus_.failWrite > 0 && int(bus_.writes.size()) + 1 == bus_.failWrite) {
      bus_.failWrite = 0;
      return Outcome::Timeout();
    }
    bus_.writes.push_back({pad_, std::string(bytes), end_});
    return {};
  }
  // A reply longer than `count` is handed out in pieces: "ABCDE" read with a count of 3 gives
  // "ABC" without end, then "DE" with end, which pops it.
  Outcome Read(size_t count, std::string& data, bool& end) override {
    if (bus_.replies.empty()) return Outcome::Timeout();
    std::string& next = bus_.replies.front();
    data = next.substr(0, count);
    next.erase(0, data.size());
    end = next.empty();
    if (end) bus_.replies.pop_front();
    return {};
  }
  Outcome Listener(int /*pad*/, bool& present) override {
    present = !bus_.noListener;
    return {};
  }
  Outcome SetEnd(bool end) override {
    end_ = end;
    return {};
  }
  Outcome SetEos(std::optional<uint8_t> /*eos*/) override { return {}; }
  void SetTimeout(std::chrono::milliseconds /*timeout*/) override {}
  Outcome Clear() override { return {}; }
  Outcome SerialPoll(uint8_t& status) override {
    // Counted before the failure check, so polls that time out are counted too.
    ++bus_.polls;
    if (bus_.pollFails) return Outcome::Timeout();
    status = 0;
    return {};
  }

 private:
  FakeBus& bus_;
  int pad_;
  bool end_;
};

class FakeController : public Controller {
 public:
  std::unique_ptr<Device> Open(int pad, int /*sad*/, bool end, std::chrono::milliseconds /*timeout*/,
                               Outcome& why) override {
    FakeBus& bus = TheFakeBus();
    // A failing open counts no open and reports EDVR through `why`.
    if (bus.openFails) {
      why = Outcome::Error(EDVR);
      return nullptr;
    }
    ++bus.opens;
    return std::make_unique<FakeDevice>(bus, pad, end);
  }
};


}  // namespace

std::string FakeBus::Bytes() const {
  std::string all;
  for (const FakeWrite& w : writes) all += w.bytes;
  return all;
}

// The one static bus that every fake controller and session share.
FakeBus& TheFakeBus() {
  static FakeBus bus;
  return bus;
}

std::unique_ptr<Controller> MakeFakeController() { return std::make_unique<FakeController>(); }

}  // namespace gpib
