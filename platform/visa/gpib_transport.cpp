#include "platform/visa/gpib_transport.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "platform/gpib/gpib.h"
#include "platform/visa/vxi11/tcp.h"

namespace visa {

// One board: the controller its variable names, and the lock that lets one transfer of
// any of its sessions run at a time (an adapter talks to one address at a time).
struct GpibBoard {
  std::mutex mutex;
  std::unique_ptr<gpib::Controller> controller;
  std::string setting;  // "VLTQ_GPIB0=adapter-tcp:host", for descriptions
};

namespace {

using std::chrono::milliseconds;

// What a board's variable may name, for descriptions.
constexpr char kControllers[] =
    "adapter:DEVICE, adapter-tcp:HOST[:PORT], vxi11:HOST, linux-gpib[:INDEX] or visa[:PATH]";

// A session that waits without limit still hands the controller a number; this one is
// beyond any transfer's patience (24 days) and fits every controller's arithmetic.
constexpr milliseconds kNoLimit{0x7FFFFFFF};

milliseconds TimeOf(int32_t timeout_ms) { return timeout_ms < 0 ? kNoLimit : milliseconds(timeout_ms); }

IoResult Result(IoStatus status, std::string detail) { return IoResult{status, std::move(detail)}; }

// A library controller's own words, after a description's.
std::string Because(const gpib::Outcome& o) { return o.reason.empty() ? std::string() : ": " + o.reason; }

// The board of `number` driving the controller `value` names, shared with every session
// open on it; a board whose variable now names another controller is another board.
// Null when the value names none. `setting` says where the value came from, for
// descriptions.
std::shared_ptr<GpibBoard> BoardFor(uint32_t number, const std::string& value, std::string setting) {
  static std::mutex mutex;
  static std::map<std::pair<uint32_t, std::string>, std::weak_ptr<GpibBoard>> boards;
  std::lock_guard lock(mutex);
  std::weak_ptr<GpibBoard>& slot = boards[{number, value}];
  if (std::shared_ptr<GpibBoard> live = slot.lock()) return live;
  std::unique_ptr<gpib::Controller> controller = gpib::ControllerFromSetting(value, int(number));
  if (!controller) {
    boards.erase({number, value});
    return nullptr;
  }
  auto board = std::make_shared<GpibBoard>();
  board->controller = std::move(controller);
  board->setting = std::move(setting);
  slot = board;
  return board;
}

}  // namespace

std::unique_ptr<GpibTransport> GpibTransport::Open(const ResourceName& name, int32_t open_timeout_ms,
                                                   IoResult& result) {
  const std::string variable = "VLTQ_GPIB" + std::to_string(name.board);
  const char* value = std::getenv(variable.c_str());
  std::shared_ptr<GpibBoard> board;
  if (value && *value) {
    board = BoardFor(name.board, value, variable + "=" + value);
  } else if (gpib::LinuxGpibAvailable()) {
    // Unnamed, the board is linux-gpib's of the same number where its library loads.
    board = BoardFor(name.board, "linux-gpib", "linux-gpib (" + variable + " unset)");
  } else {
    result = Result(IoStatus::NotFound, "no GPIB controller is named for board " + std::to_string(name.board) +
                                            ": set " + variable + " to " + kControllers);
    return nullptr;
  }
  if (!board) {
    result = Result(IoStatus::NotFound, variable + "=" + value +
                                            " names no GPIB controller (" + kControllers + ")");
    return nullptr;
  }
  std::string where = "GPIB" + std::to_string(name.board) + "::" + std::to_string(name.primary);
  if (name.secondary) where += "::" + std::to_string(*name.secondary);
  // The bus numbers secondary addresses from 96.
  const int sad = name.secondary ? 0x60 + *name.secondary : 0;
  const vxi11::Deadline deadline(open_timeout_ms);
  std::lock_guard lock(board->mutex);
  gpib::Outcome why;
  std::unique_ptr<gpib::Device> device =
      board->controller->Open(name.primary, sad, true, TimeOf(open_timeout_ms), why);
  if (!device) {
    result = Result(IoStatus::NotFound, "cannot reach the GPIB controller " + board->setting + Because(why));
    result.reason = why.reason;
    return nullptr;
  }
  // A device that is there answers a serial poll; the bus itself says nothing of one that
  // is not, and its writes would vanish unnoticed.
  device->SetTimeout(TimeOf(int32_t(deadline.LeftMs())));
  uint8_t status = 0;
  if (gpib::Outcome o = device->SerialPoll(status); !o.ok()) {
    result = Result(IoStatus::NotFound, "no device answers at " + where + " (primary address " +
                                            std::to_string(name.primary) + ") through " + board->setting +
                                            Because(o));
    result.reason = o.reason;
    return nullptr;
  }
  result = {};
  return std::make_unique<GpibTransport>(std::move(board), std::move(device), std::move(where));
}

GpibTransport::GpibTransport(std::shared_ptr<GpibBoard> board, std::unique_ptr<gpib::Device> device,
                             std::string where)
    : board_(std::move(board)), device_(std::move(device)), where_(std::move(where)) {}

GpibTransport::~GpibTransport() {
  std::lock_guard lock(board_->mutex);
  device_.reset();
}

void GpibTransport::UseTimeout(int32_t timeout_ms) {
  if (timeout_ms_ == timeout_ms) return;
  device_->SetTimeout(TimeOf(timeout_ms));
  timeout_ms_ = timeout_ms;
}

IoResult GpibTransport::Failed(const char* operation, const gpib::Outcome& o, int32_t timeout_ms) const {
  if (o.status & gpib::TIMO) {
    return Result(IoStatus::Timeout, std::string("GPIB ") + operation + ": no answer within " +
                                         std::to_string(timeout_ms) + " ms" + Because(o));
  }
  if (!o.reason.empty()) {
    return Result(IoStatus::Failed, std::string("GPIB ") + operation + ": the controller " + board_->setting +
                                        " failed" + Because(o));
  }
  return Result(IoStatus::Failed, std::string("GPIB ") + operation + ": the controller " + board_->setting +
                                      " failed (its link is gone or it refused the call)");
}

IoResult GpibTransport::Write(std::string_view bytes, bool end, int32_t timeout_ms, size_t& written) {
  written = 0;
  // As on VXI-11: an END alone would reach the instrument as an empty message.
  if (bytes.empty()) return {};
  std::lock_guard lock(board_->mutex);
  UseTimeout(timeout_ms);
  if (end != end_) {
    if (gpib::Outcome o = device_->SetEnd(end); !o.ok()) return Failed("write", o, timeout_ms);
    end_ = end;
  }
  if (gpib::Outcome o = device_->Write(bytes); !o.ok()) {
    // A write that timed out may have handed the device part of the message.
    IoResult r = Failed("write", o, timeout_ms);
    r.maybe_taken = r.status == IoStatus::Timeout;
    return r;
  }
  written = bytes.size();
  return {};
}

IoResult GpibTransport::Read(size_t max, std::optional<uint8_t> terminator, int32_t timeout_ms, std::string& out,
                             ReadEnd& ended) {
  out.clear();
  ended = ReadEnd::None;
  std::lock_guard lock(board_->mutex);
  if (terminator != eos_) {
    if (gpib::Outcome o = device_->SetEos(terminator); !o.ok()) return Failed("read", o, timeout_ms);
    eos_ = terminator;
  }
  const vxi11::Deadline deadline(timeout_ms);
  std::string piece;
  while (out.size() < max) {
    // Each piece has the time the read has left.
    UseTimeout(int32_t(deadline.LeftMs()));
    bool end = false;
    const gpib::Outcome o = device_->Read(max - out.size(), piece, end);
    out += piece;
    if (!o.ok()) return Failed("read", o, timeout_ms);
    if (end) {
      ended = ReadEnd::End;
      return {};
    }
    if (terminator && !out.empty() && uint8_t(out.back()) == *terminator) {
      ended = ReadEnd::Terminator;
      return {};
    }
    if (piece.empty()) return Result(IoStatus::Failed, "GPIB read: the controller gave no data and no END");
  }
  ended = ReadEnd::Count;
  return {};
}

IoResult GpibTransport::DropRestAfterTerminator(int32_t timeout_ms) {
  std::lock_guard lock(board_->mutex);
  UseTimeout(timeout_ms);
  // The rest holds the end-of-string byte as often as any other: it is read to END.
  if (eos_) {
    if (gpib::Outcome o = device_->SetEos(std::nullopt); !o.ok()) return Failed("read", o, timeout_ms);
    eos_.reset();
  }
  if (gpib::Outcome o = device_->DropRestOfReply(); !o.ok()) return Failed("read", o, timeout_ms);
  return {};
}

IoResult GpibTransport::Clear(int32_t timeout_ms) {
  std::lock_guard lock(board_->mutex);
  UseTimeout(timeout_ms);
  if (gpib::Outcome o = device_->Clear(); !o.ok()) return Failed("device clear", o, timeout_ms);
  return {};
}

IoResult GpibTransport::ReadStatusByte(uint8_t& status, int32_t timeout_ms) {
  std::lock_guard lock(board_->mutex);
  UseTimeout(timeout_ms);
  if (gpib::Outcome o = device_->SerialPoll(status); !o.ok()) return Failed("serial poll", o, timeout_ms);
  return {};
}

}  // namespace visa
