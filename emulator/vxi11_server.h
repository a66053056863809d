// The emulator's VXI-11 server: the core channel on platform_vxi11's RPC layer, with the
// devices "inst0" and "gpib0,N" (a LAN-to-GPIB gateway with the instrument at one
// address). Messages gathered until END go to the emulator's command engine.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "emulator/engine.h"
#include "emulator/front_end.h"
#include "platform/visa/vxi11/rpc.h"

namespace tq482x {

class Vxi11Server : public ListeningFrontEnd {
 public:
  explicit Vxi11Server(Engine& engine);
  ~Vxi11Server();

  void Stop();
  // Makes every held reply readable. Called with the engine's lock held.
  void ReleaseHeld();

 private:
  struct PendingReply {
    std::string bytes;
    size_t pos = 0;  // bytes before it were read
    Clock::time_point ready;
    bool held = false;
  };
  struct Link {
    std::string device;       // as the client named it
    bool listener = true;     // false: a GPIB address where nothing listens
    std::string partial;      // bytes of a message not ended yet
    MessageScan scan;         // how far the end of `partial`'s message was looked for
    std::deque<PendingReply> replies;
    uint32_t max_recv_size = 0;  // as create_link announced it: no device_write may carry more
  };
  using Links = std::set<int32_t>;  // the links one connection created

  void Serve(int fd, int wake_fd);
  // Holds an answer for the reply delay set; false when the server stops meanwhile.
  bool HoldAnswer();
  // The reply record for one call, or nullopt when it gets none. Sets `close` when the
  // connection must be dropped instead.
  std::optional<std::string> Dispatch(const vxi11::rpc::Call& call, int fd, Links& own, bool& close);
  std::string CreateLink(const vxi11::rpc::Call& call, Links& own, bool& garbage);
  std::optional<std::string> DeviceWrite(const vxi11::rpc::Call& call, bool& garbage, bool& close);
  // Waits for a reply while the client on `fd` is there; sets `close` when it went away.
  std::optional<std::string> DeviceRead(const vxi11::rpc::Call& call, int fd, bool& garbage, bool& close);
  std::string DeviceReadStb(const vxi11::rpc::Call& call, bool& garbage);
  std::string DeviceClear(const vxi11::rpc::Call& call, bool& garbage);
  std::string DestroyLink(const vxi11::rpc::Call& call, Links& own, bool& garbage);
  // Whether the length a device_write's data claims fits the link's maxRecvSize (the
  // current one for an unknown link, which the write reports anyway).
  bool WriteClaimFits(const vxi11::rpc::Call& call);
  // The error a transfer on `lid` gets before doing its work (0: none): an unknown
  // link, an address without a listener, or a forced device error. Lock held.
  int32_t TransferError(int32_t lid);

  // Guarded by the engine's lock:
  std::map<int32_t, Link> links_;
  int32_t next_lid_ = 1;
};

}  // namespace tq482x
