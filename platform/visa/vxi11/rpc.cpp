/*
 * Implements ONC RPC record marking and message encoding over TCP, for both clients and servers.
 * RecordAssembler keeps received bytes in one growing string, with a read offset pos_ and a write
 * offset end_, and cuts them into records; fragments of one record are joined in record_.
 * RecordStream fills the assembler from the socket within a Deadline and can be woken early
 * through a wake descriptor. A large record can be started with ReceiveStart and pulled in pieces
 * with ReadRecord, which carries in_record_, fragment_left_, last_fragment_ and record_length_
 * from call to call until the record is used up or skipped. The free functions write and parse
 * big-endian words, call headers and replies, and check incoming calls on the server side.
 */
#include "platform/visa/vxi11/rpc.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vxi11::rpc {
namespace {

constexpr uint32_t kCall = 0;
constexpr uint32_t kReply = 1;
constexpr uint32_t kMsgAccepted = 0;
constexpr uint32_t kMsgDenied = 1;
constexpr uint32_t kRpcMismatch = 0;
constexpr uint32_t kAuthError = 1;
// The top bit of a fragment header marks the last fragment, and the low 31 bits hold its length.
constexpr uint32_t kLastFragment = 0x80000000u;
constexpr uint32_t kMaxAuthBody = 400;  // RFC 5531: opaque_auth bodies hold at most 400 bytes

uint32_t WordAt(std::string_view s, size_t pos) {
  // Reads big-endian, so the bytes 00 00 01 02 give 258. The caller must make sure four bytes are
  // present.
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[pos + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Skips an opaque_auth (flavor, body); false when it runs past the record.
bool SkipAuth(std::string_view in, size_t& pos, uint32_t& flavor) {
  uint32_t length = 0;
  if (!GetWord(in, pos, flavor) || !GetWord(in, pos, length) || length > kMaxAuthBody) return false;
  // Example: a length of 5 pads to 8.
  const size_t padded = (static_cast<size_t>(length) + 3) & ~size_t{3};
  // GetWord has already checked pos <= in.size(), so this subtraction cannot underflow.
  if (in.size() - pos < padded) return false;
  pos += padded;
  return true;
}

// Writes a null authentication: flavor kAuthNone with an empty body. It serves both as a call's
// credential and verifier and as a reply's verifier.
void PutNoAuth(std::string& out) {
  PutWord(out, kAuthNone);
  PutWord(out, 0);
}

std::string ReplyStart(uint32_t xid, uint32_t reply_stat) {
  std::string out;
  PutWord(out, xid);
  PutWord(out, kReply);
  PutWord(out, reply_stat);
  return out;
}

// A failed send or receive, sorted into lost connections and other failures.
Result SocketError(const char* operation, int e) {
  // These errno values mean the peer is gone and become Closed. Every other error becomes Failed.
  if (e == EPIPE || e == ECONNRESET || e == ENOTCONN || e == ECONNABORTED) {
    return {Status::Closed, "the connection was lost (" + ErrnoText(e) + ")"};
  }
  return {Status::Failed, std::string(operation) + " failed: " + ErrnoText(e)};
}

// Waits until the socket is ready for `events`; Ok, Timeout, Stopped or a failure.
Result Wait(int fd, int wake_fd, short events, const Deadline& deadline) {
  for (;;) {
    // When wake_fd is negative, only the first entry is passed to poll.
    pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
    int r = ::poll(fds, wake_fd >= 0 ? 2 : 1, deadline.PollMs());
    // A poll interrupted by a signal simply polls again.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return SocketError("poll", errno);
    // A wake is checked before anything else, so it wins even when the socket is ready.
    if (wake_fd >= 0 && fds[1].revents != 0) return {Status::Stopped, "the server is stopping"};
    if (r == 0) return {Status::Timeout, "no answer within " + std::to_string(deadline.timeout_ms()) + " ms"};
    return {};
  }
}

Result TooLargeRecord() {
  // The size is shown in whole MiB, rounded down.
  return {Status::TooLarge, "a record of more than " + std::to_string(kMaxRecordSize >> 20) + " MiB arrived"};
}

}  // namespace

void RecordAssembler::Feed(std::string_view bytes) {
  if (bytes.empty()) return;
  size_t room = 0;
  std::memcpy(Space(bytes.size(), room), bytes.data(), bytes.size());
  Commit(bytes.size());
}

char* RecordAssembler::Space(size_t least, size_t& room) {
  // Once everything buffered has been consumed, both offsets go back to zero at no cost.
  if (pos_ == end_) pos_ = end_ = 0;
  // Unread bytes are moved to the front only when room is short and there is consumed space ahead
  // of them.
  if (input_.size() - end_ < least && pos_ > 0) {
    // Only the part of a record not yet whole moves, once per record taken out before it.
    std::memmove(input_.data(), input_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  // The string keeps its length between records, so it is zero-filled only as it grows.
  if (input_.size() - end_ < least) input_.resize(std::max(input_.size() * 2, end_ + least));
  room = input_.size() - end_;
  return input_.data() + end_;
}

RecordAssembler::State RecordAssembler::Next(std::string_view& record) {
  // The joined record returned last time is cleared only now, so the view handed out then stayed
  // valid until this call.
  if (record_taken_) {
    record_.clear();
    record_taken_ = false;
  }
  for (;;) {
    size_t length = 0;
    bool last = false;
    if (!PeekFragmentHeader(length, last)) return State::NeedMore;
    // record_ only grows while its size stays within max_, so this subtraction cannot underflow.
    if (length > max_ - record_.size()) return State::TooLarge;
    // PeekFragmentHeader has already ensured end_ - pos_ >= 4.
    if (end_ - pos_ - 4 < length) return State::NeedMore;
    const size_t start = pos_ + 4;
    pos_ = start + length;
    if (!last) {
      record_.append(input_, start, length);
      continue;
    }
    if (record_.empty()) {
      // A record of one fragment, as nearly all are, is read where it was received.
      record = std::string_view(input_).substr(start, length);
    } else {
      record_.append(input_, start, length);
      record = record_;
      record_taken_ = true;
    }
    return State::Record;
  }
}

bool RecordAssembler::PeekFragmentHeader(size_t& length, bool& last) const {
  if (end_ - pos_ < 4) return false;
  const uint32_t header = WordAt(input_, pos_);
  length = header & ~kLastFragment;
  last = (header & kLastFragment) != 0;
  return true;
}

bool RecordAssembler::Partial(size_t least, std::string_view& start, size_t& length, bool& last) {
  if (!record_.empty() || !PeekFragmentHeader(length, last)) return false;
  const size_t arrived = end_ - pos_ - 4;
  // Example with least 512: a fragment of length 100000 with 3000 bytes arrived is started in
  // pieces. With only 300 arrived, it waits for more. A length of 400 is always read whole. Only a
  // record's first fragment qualifies.
  if (length > max_ || length <= least || arrived >= length || arrived < least) return false;
  // Only the header is consumed. The bytes that have arrived stay buffered, so ReadRecord takes
  // them next.
  pos_ += 4;
  start = std::string_view(input_).substr(pos_, arrived);
  return true;
}

bool RecordAssembler::TakeFragmentHeader(size_t& length, bool& last) {
  if (!PeekFragmentHeader(length, last)) return false;
  pos_ += 4;
  return true;
}

RecordAssembler::State RecordAssembler::Next(std::string& record) {
  std::string_view view;
  const State state = Next(view);
  if (state == State::Record) record.assign(view);
  return state;
}

// The record always goes out as a single fragment marked last.
std::string Frame(std::string_view record) {
  std::string out;
  out.reserve(4 + record.size());
  PutWord(out, kLastFragment | static_cast<uint32_t>(record.size()));
  out.append(record);
  return out;
}

RecordStream::RecordStream(int fd, int wake_fd, size_t max_record)
    : fd_(fd), wake_fd_(wake_fd), assembler_(max_record) {
  // Without a wake descriptor the socket is made blocking, so ReceiveSome can wait inside one recv
  // bounded by the deadline.
  if (wake_fd_ < 0) MakeBlocking(fd_);
}

Result RecordStream::Receive(std::string& record, const Deadline& deadline) {
  std::string_view view;
  Result r = Receive(view, deadline);
  if (r.ok()) record.assign(view);
  return r;
}

Result RecordStream::ReceiveSome(char* into, size_t room, bool& wait, const Deadline& deadline, size_t& received,
                                 bool fill) {
  received = 0;
  int flags = MSG_DONTWAIT;
  if (wake_fd_ >= 0) {
    // With a wake descriptor, the first receive of each pass takes what is there without
    // waiting (during a large record the bytes usually are), and poll waits for more.
    if (wait) {
      if (Result r = Wait(fd_, wake_fd_, POLLIN, deadline); !r.ok()) return r;
    }
  } else {
    // One blocking receive both waits and reads, bounded by what the deadline leaves;
    // with no time left, one that does not wait takes what has arrived. `fill` asks the
    // kernel for all of `room` in that one call (storage the record's bytes go to
    // directly): a large reply then costs a few wake-ups, not one per segment that
    // arrives. The bound still ends it early, with what came.
    const int ms = deadline.PollMs();
    // With no time left, a pass that must wait gives Timeout. A pass that need not wait still
    // makes one receive that does not block.
    if (ms == 0 && wait) return {Status::Timeout, "no answer within " + std::to_string(deadline.timeout_ms()) + " ms"};
    if (ms != 0) {
      if (!LimitReceive(fd_, ms, receive_limit_ms_)) return SocketError("setsockopt", errno);
      flags = fill ? MSG_WAITALL : 0;
    }
  }
  ssize_t n = ::recv(fd_, into, room, flags);
  // Once bytes arrive, `wait` is cleared so the next pass tries again before waiting.
  if (n > 0) {
    received = static_cast<size_t>(n);
    wait = false;
  } else if (n == 0) {
    return {Status::Closed, "the peer closed the connection"};
  } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
    // Nothing there yet, or a blocking receive's bound ran out: the next pass checks the
    // deadline, which a bound rounded up to whole milliseconds may have passed.
    wait = true;
  } else if (errno != EINTR) {
    // EINTR returns Ok with nothing received, and the caller's loop tries again.
    return SocketError("recv", errno);
  }
  return {};
}

Result RecordStream::Fill(bool& wait, const Deadline& deadline) {
  // Received at least this much at a time, and as much more as there is room for.
  constexpr size_t kLeastRoom = size_t{64} << 10;
  size_t room = 0;
  char* space = assembler_.Space(kLeastRoom, room);
  size_t received = 0;
  Result r = ReceiveSome(space, room, wait, deadline, received);
  // `received` is 0 on every failure, so committing unconditionally adds nothing in that case.
  assembler_.Commit(received);
  return r;
}

Result RecordStream::Receive(std::string_view& record, const Deadline& deadline) {
  bool whole = true;
  return ReceiveStart(record, whole, kMaxRecordSize, deadline);
}

Result RecordStream::ReceiveStart(std::string_view& start, bool& whole, size_t least, const Deadline& deadline) {
  // What a failed read left of its record goes first.
  if (in_record_) {
    // A record that an earlier read left unfinished is skipped first.
    if (Result r = EndRecord(deadline); !r.ok()) return r;
  }
  whole = true;
  // The first pass uses what is already buffered before it waits on the socket.
  bool wait = false;
  for (;;) {
    switch (assembler_.Next(start)) {
      case RecordAssembler::State::Record: return {};
      case RecordAssembler::State::TooLarge:
        return TooLargeRecord();
      case RecordAssembler::State::NeedMore: break;
    }
    size_t length = 0;
    bool last = false;
    if (assembler_.Partial(least, start, length, last)) {
      in_record_ = true;
      fragment_left_ = length;
      last_fragment_ = last;
      record_length_ = length;
      whole = false;
      return {};
    }
    if (Result r = Fill(wait, deadline); !r.ok()) return r;
  }
}

// Moves up to n bytes of the current record into `into`, or discards them when `into` is null. It
// crosses fragment headers as they come, and returns early with `got` below n when the record
// ends.
Result RecordStream::ReadRecord(char* into, size_t n, size_t& got, const Deadline& deadline) {
  // Pieces this large go from the socket to `into` without passing through the assembler.
  constexpr size_t kDirectFrom = size_t{4} << 10;
  got = 0;
  bool wait = false;
  while (got < n && in_record_) {
    if (fragment_left_ == 0) {
      if (last_fragment_) {
        in_record_ = false;
        break;
      }
      size_t length = 0;
      bool last = false;
      if (!assembler_.TakeFragmentHeader(length, last)) {
        // The next fragment's header has not arrived yet.
        if (Result r = Fill(wait, deadline); !r.ok()) return r;
        continue;
      }
      // This checks the record's running total, not just this fragment, against the limit.
      if (length > assembler_.max_record() - record_length_) {
        return TooLargeRecord();
      }
      record_length_ += length;
      fragment_left_ = length;
      last_fragment_ = last;
      continue;
    }
    const size_t want = std::min(n - got, fragment_left_);
    // Bytes already buffered are taken first, so the data stays in order.
    if (const size_t buffered = std::min(want, assembler_.Buffered()); buffered > 0) {
      if (into) std::memcpy(into + got, assembler_.Data(), buffered);
      assembler_.Consume(buffered);
      got += buffered;
      fragment_left_ -= buffered;
      continue;
    }
    // Large pieces are received straight into `into`. Smaller ones go through Fill so that many
    // tiny receives are avoided.
    if (into && want >= kDirectFrom) {
      size_t received = 0;
      if (Result r = ReceiveSome(into + got, want, wait, deadline, received, true); !r.ok()) return r;
      got += received;
      fragment_left_ -= received;
      continue;
    }
    if (Result r = Fill(wait, deadline); !r.ok()) return r;
  }
  // Also marks the record finished when its last fragment runs out exactly as n is reached.
  if (in_record_ && fragment_left_ == 0 && last_fragment_) in_record_ = false;
  return {};
}

Result RecordStream::EndRecord(const Deadline& deadline) {
  while (in_record_) {
    size_t skipped = 0;
    if (Result r = ReadRecord(nullptr, kMaxRecordSize, skipped, deadline); !r.ok()) return r;
  }
  return {};
}

Result RecordStream::Send(std::string_view record, const Deadline& deadline) {
  // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE, so the send returns EPIPE instead,
  // which is reported as Closed. When the socket is full, Wait blocks for POLLOUT until the
  // deadline.
  const std::string wire = Frame(record);
  std::string_view rest = wire;
  while (!rest.empty()) {
    ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      rest.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return SocketError("send", errno);
    if (Result r = Wait(fd_, wake_fd_, POLLOUT, deadline); !r.ok()) return r;
  }
  return {};
}

void PutWord(std::string& out, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                         static_cast<char>(value)};
  out.append(bytes, 4);
}

bool GetWord(std::string_view in, size_t& pos, uint32_t& value) {
  // Checking pos > size first keeps the subtraction from underflowing.
  if (pos > in.size() || in.size() - pos < 4) return false;
  value = WordAt(in, pos);
  pos += 4;
  return true;
}

std::string CallHeader(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure) {
  std::string out;
  // The header is xid, the call type, the RPC version, program, version and procedure, followed by
  // a null credential and a null verifier.
  for (uint32_t w : {xid, kCall, kRpcVersion, program, version, procedure}) PutWord(out, w);
  PutNoAuth(out);  // credential
  PutNoAuth(out);  // verifier
  return out;
}

bool ParseReply(std::string_view record, Reply& reply) {
  size_t pos = 0;
  uint32_t type = 0, stat = 0;
  if (!GetWord(record, pos, reply.xid) || !GetWord(record, pos, type) || type != kReply ||
      !GetWord(record, pos, stat)) {
    return false;
  }
  if (stat == kMsgAccepted) {
    uint32_t flavor = 0, accept = 0;
    if (!SkipAuth(record, pos, flavor) || !GetWord(record, pos, accept)) return false;
    reply.accepted = true;
    reply.accept = static_cast<AcceptStat>(accept);
    // For a program mismatch, the low and high versions are read and `body` is not set. For any
    // other accepted status, everything after the status is the body.
    if (reply.accept == AcceptStat::ProgMismatch) {
      return GetWord(record, pos, reply.low) && GetWord(record, pos, reply.high);
    }
    // `body` points into `record`, so it is valid only while the record's storage is.
    reply.body = record.substr(pos);
    return true;
  }
  if (stat != kMsgDenied) return false;
  reply.accepted = false;
  if (!GetWord(record, pos, reply.reject_stat)) return false;
  // Only the two reject kinds listed here parse; any other reject_stat makes the whole reply
  // invalid.
  if (reply.reject_stat == kRpcMismatch) return GetWord(record, pos, reply.low) && GetWord(record, pos, reply.high);
  if (reply.reject_stat == kAuthError) return GetWord(record, pos, reply.auth_stat);
  return false;
}

std::string Refusal(const Reply& reply) {
  // ParseReply yields only two reject kinds, so a rejection that is not an RPC mismatch is an
  // authentication error.
  if (!reply.accepted) {
    if (reply.reject_stat == kRpcMismatch) {
      return "RPC version mismatch (the server takes " + std::to_string(reply.low) + " to " +
             std::to_string(reply.high) + ")";
    }
    return "authentication error " + std::to_string(reply.auth_stat);
  }
  switch (reply.accept) {
    case AcceptStat::Success: return "success";
    case AcceptStat::ProgUnavail: return "program unavailable";
    case AcceptStat::ProgMismatch:
      return "program version mismatch (the server has " + std::to_string(reply.low) + " to " +
             std::to_string(reply.high) + ")";
    case AcceptStat::ProcUnavail: return "procedure unavailable";
    case AcceptStat::GarbageArgs: return "the server could not decode the arguments";
    case AcceptStat::SystemErr: return "system error on the server";
  }
  // Reached for accept values that the switch does not list.
  return "accept status " + std::to_string(static_cast<uint32_t>(reply.accept));
}

CallParse ParseCall(std::string_view record, Call& call) {
  size_t pos = 0;
  uint32_t type = 0, verifier = 0;
  if (!GetWord(record, pos, call.xid) || !GetWord(record, pos, type)) return CallParse::Malformed;
  // Telling NotCall apart from Malformed lets a caller treat a well-formed reply differently from
  // garbage.
  if (type != kCall) return CallParse::NotCall;
  if (!GetWord(record, pos, call.rpc_version) || !GetWord(record, pos, call.program) ||
      !GetWord(record, pos, call.version) || !GetWord(record, pos, call.procedure) ||
      !SkipAuth(record, pos, call.credential) || !SkipAuth(record, pos, verifier)) {
    return CallParse::Malformed;
  }
  call.args = record.substr(pos);
  return CallParse::Ok;
}

// Any results the caller has go after what this returns.
std::string AcceptedReply(uint32_t xid, AcceptStat stat) {
  std::string out = ReplyStart(xid, kMsgAccepted);
  PutNoAuth(out);
  PutWord(out, static_cast<uint32_t>(stat));
  return out;
}

std::string ProgMismatchReply(uint32_t xid, uint32_t low, uint32_t high) {
  std::string out = AcceptedReply(xid, AcceptStat::ProgMismatch);
  PutWord(out, low);
  PutWord(out, high);
  return out;
}

std::string RpcMismatchReply(uint32_t xid) {
  std::string out = ReplyStart(xid, kMsgDenied);
  PutWord(out, kRpcMismatch);
  // This version is reported as both the lowest and the highest supported.
  PutWord(out, kRpcVersion);
  PutWord(out, kRpcVersion);
  return out;
}

std::string AuthErrorReply(uint32_t xid, uint32_t auth_stat) {
  std::string out = ReplyStart(xid, kMsgDenied);
  PutWord(out, kAuthError);
  PutWord(out, auth_stat);
  return out;
}

// Returns an empty string when the call is acceptable, and otherwise the reply that refuses it.
// The checks run in order: RPC version, credential flavor (none or sys), program, then version.
std::string CheckCall(const Call& call, uint32_t program, uint32_t version) {
  if (call.rpc_version != kRpcVersion) return RpcMismatchReply(call.xid);
  if (call.credential != kAuthNone && call.credential != kAuthSys) return AuthErrorReply(call.xid, kAuthRejectedCred);
  if (call.program != program) return AcceptedReply(call.xid, AcceptStat::ProgUnavail);
  // This version is reported as both low and high, since it is the only one served.
  if (call.version != version) return ProgMismatchReply(call.xid, version, version);
  return {};
}

}  // namespace vxi11::rpc
