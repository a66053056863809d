// ONC RPC version 2 over TCP as RFC 5531 describes it: record marking (fragments,
// reassembly with a size cap), call and reply headers with AUTH_NONE, and XDR bodies
// through the routines rpcgen makes. Both the VXI-11 client and the emulator's server
// are written on it; nothing here knows the VXI-11 procedures.
#pragma once

#include <rpc/xdr.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/visa/vxi11/tcp.h"

namespace vxi11::rpc {

// A record may not grow beyond this; a peer that sends more is cut off.
inline constexpr size_t kMaxRecordSize = 16u << 20;

inline constexpr uint32_t kRpcVersion = 2;
inline constexpr uint32_t kAuthNone = 0;
inline constexpr uint32_t kAuthSys = 1;

enum class AcceptStat : uint32_t {
  Success = 0,
  ProgUnavail = 1,
  ProgMismatch = 2,
  ProcUnavail = 3,
  GarbageArgs = 4,
  SystemErr = 5,
};
inline constexpr uint32_t kAuthRejectedCred = 2;  // auth_stat of a credential flavor the server does not take

// Reassembles records from the fragments of a byte stream. Each fragment starts with a
// 32-bit header: the last-fragment bit, then 31 bits of length.
class RecordAssembler {
 public:
  enum class State { NeedMore, Record, TooLarge };
  explicit RecordAssembler(size_t max_record = kMaxRecordSize) : max_(max_record) {}
  void Feed(std::string_view bytes);
  // Room for at least `least` more bytes after those fed, where a receive can put them
  // directly; `room` is how much there is. Commit says how many were put there.
  char* Space(size_t least, size_t& room);
  void Commit(size_t n) { end_ += n; }
  // The next complete record, if the bytes fed so far hold one, seen where it lies: valid
  // until the next call of Feed, Space or Next. After TooLarge the stream cannot be
  // followed any more.
  State Next(std::string_view& record);
  // The same, copied into `record`.
  State Next(std::string& record);
  // When no record is being joined and the next fragment is longer than `least` bytes but
  // has not all arrived: its header is taken out, `start` shows the bytes of it that have
  // arrived (at least `least`), `length` is its length and `last` whether it ends its
  // record. Its bytes are then taken with Consume as they are read.
  bool Partial(size_t least, std::string_view& start, size_t& length, bool& last);
  size_t Buffered() const { return end_ - pos_; }
  const char* Data() const { return input_.data() + pos_; }
  void Consume(size_t n) { pos_ += n; }
  // The 32-bit fragment header at the front of what was fed: its length and whether it
  // ends its record, taken out; false while fewer than four bytes are there.
  bool TakeFragmentHeader(size_t& length, bool& last);
  size_t max_record() const { return max_; }

 private:
  // The fragment header at the front of what was fed, left in place; false while fewer
  // than four bytes are there.
  bool PeekFragmentHeader(size_t& length, bool& last) const;
  std::string input_;    // [pos_, end_) fed and not yet consumed; after end_, room
  size_t pos_ = 0;
  size_t end_ = 0;
  std::string record_;   // fragments of a record that came in more than one
  bool record_taken_ = false;  // record_ was handed out whole and is dropped next time
  size_t max_;
};

// A record as one last fragment, ready for the wire.
std::string Frame(std::string_view record);

enum class Status { Ok, Timeout, Closed, Failed, Stopped, TooLarge };
struct Result {
  Status status = Status::Ok;
  std::string detail;
  bool ok() const { return status == Status::Ok; }
};

// Records over a connected stream socket, each transfer bounded by a deadline. With a
// wake descriptor, its becoming readable ends any wait (Stopped), and receives wait in
// poll; without one, the socket is made blocking and each receive both waits and reads,
// bounded by what the deadline leaves.
class RecordStream {
 public:
  explicit RecordStream(int fd, int wake_fd = -1, size_t max_record = kMaxRecordSize);
  int fd() const { return fd_; }
  // The next whole record, seen where it lies: valid until the next call of Receive. A
  // partial record stays for the next call.
  Result Receive(std::string_view& record, const Deadline& deadline);
  // The same, copied into `record`.
  Result Receive(std::string& record, const Deadline& deadline);
  // Like Receive, but a record longer than `least` bytes whose first fragment has not all
  // arrived is not waited for: `whole` is then false and `start` shows the first bytes of
  // the record (at least `least`), which stay unread. The rest is read with ReadRecord,
  // from the record's first byte on, and whatever is left of it skipped with EndRecord;
  // the next Receive skips what a failed read left too. A large record's bytes go from
  // the socket straight to where its reader wants them.
  Result ReceiveStart(std::string_view& start, bool& whole, size_t least, const Deadline& deadline);
  // The next `n` bytes of the record begun by ReceiveStart, copied to `into` (skipped when
  // it is null); `got` falls short of `n` only when the record ends first.
  Result ReadRecord(char* into, size_t n, size_t& got, const Deadline& deadline);
  // Skips the rest of the record begun by ReceiveStart.
  Result EndRecord(const Deadline& deadline);
  // The most bytes the record begun by ReceiveStart may still hold: exact once its last
  // fragment has begun, else what the size cap leaves.
  size_t RecordLeftAtMost() const {
    return last_fragment_ ? fragment_left_ : assembler_.max_record() - record_length_ + fragment_left_;
  }
  // Sends `record` as one fragment. A timeout may leave part of it sent.
  Result Send(std::string_view record, const Deadline& deadline);

 private:
  // One receive into `room` bytes at `into`: Ok with `received` 0 when nothing came yet
  // (call again; `wait` says the next call should wait first).
  Result ReceiveSome(char* into, size_t room, bool& wait, const Deadline& deadline, size_t& received,
                     bool fill = false);
  // One receive into the assembler's room.
  Result Fill(bool& wait, const Deadline& deadline);

  int fd_;
  int wake_fd_;
  int receive_limit_ms_ = -2;  // the socket's receive bound (see LimitReceive)
  RecordAssembler assembler_;
  // A record read piece by piece: bytes of its current fragment not yet read, whether
  // that fragment is its last, and the record's length so far (for the size cap).
  bool in_record_ = false;
  size_t fragment_left_ = 0;
  bool last_fragment_ = false;
  size_t record_length_ = 0;
};

// Big-endian 32-bit words, as XDR writes them.
void PutWord(std::string& out, uint32_t value);
// Reads a word at `pos` and advances it; false when fewer than four bytes remain.
bool GetWord(std::string_view in, size_t& pos, uint32_t& value);

// The call header (xid, CALL, RPC 2, program, version, procedure, AUTH_NONE twice).
std::string CallHeader(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure);

struct Reply {
  uint32_t xid = 0;
  bool accepted = false;
  AcceptStat accept = AcceptStat::Success;  // when accepted
  uint32_t reject_stat = 0;                 // when denied: 0 RPC_MISMATCH, 1 AUTH_ERROR
  uint32_t low = 0, high = 0;               // versions of a mismatch
  uint32_t auth_stat = 0;                   // of AUTH_ERROR
  std::string_view body;                    // the results of a successful call
};
// False when the record is not a well-formed reply.
bool ParseReply(std::string_view record, Reply& reply);
// Why a reply that is not a success was refused, e.g. "procedure unavailable".
std::string Refusal(const Reply& reply);

struct Call {
  uint32_t xid = 0;
  uint32_t rpc_version = 0;
  uint32_t program = 0;
  uint32_t version = 0;
  uint32_t procedure = 0;
  uint32_t credential = 0;  // flavor
  std::string_view args;
};
enum class CallParse { Ok, NotCall, Malformed };
CallParse ParseCall(std::string_view record, Call& call);

// Reply headers a server sends. AcceptedReply's results follow it for Success.
std::string AcceptedReply(uint32_t xid, AcceptStat stat);
std::string ProgMismatchReply(uint32_t xid, uint32_t low, uint32_t high);
std::string RpcMismatchReply(uint32_t xid);
std::string AuthErrorReply(uint32_t xid, uint32_t auth_stat);
// The header checks every server makes before it dispatches: the reply that refuses a
// call with another RPC version, an unknown credential flavor, another program or
// another version of it; empty when the call may go on to its procedure.
std::string CheckCall(const Call& call, uint32_t program, uint32_t version);

// XDR bodies through a routine rpcgen generated: xdr_T(XDR*, T*).
template <class T>
using XdrRoutine = bool_t (*)(XDR*, T*);

// Appends the XDR form of `value`; false when the routine fails.
template <class T>
bool AppendXdr(std::string& out, XdrRoutine<T> routine, const T& value) {
  const size_t size = xdr_sizeof(reinterpret_cast<xdrproc_t>(routine), const_cast<T*>(&value));
  const size_t at = out.size();
  out.resize(at + size);
  XDR xdr;
  xdrmem_create(&xdr, out.data() + at, static_cast<u_int>(size), XDR_ENCODE);
  bool ok = routine(&xdr, const_cast<T*>(&value));
  out.resize(at + (ok ? xdr_getpos(&xdr) : 0));
  return ok;
}

// A value decoded from XDR, whose allocations (strings, opaque data) are freed with it.
template <class T>
class Decoded {
 public:
  explicit Decoded(XdrRoutine<T> routine) : routine_(routine) {}
  ~Decoded() {
    XDR xdr;
    xdrmem_create(&xdr, nullptr, 0, XDR_FREE);
    routine_(&xdr, &value);
  }
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;
  // False when the bytes are too short or malformed for T.
  bool From(std::string_view bytes) {
    XDR xdr;
    xdrmem_create(&xdr, const_cast<char*>(bytes.data()), static_cast<u_int>(bytes.size()), XDR_DECODE);
    return routine_(&xdr, &value);
  }
  T value{};

 private:
  XdrRoutine<T> routine_;
};

}  // namespace vxi11::rpc
