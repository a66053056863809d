// Replies of a chosen size for the reply benchmarks: the emulator learns "BLOCK <n>",
// which answers with the reply of n bytes made once beforehand.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "emulator/emulator.h"

namespace bench {

// The reply to "BLOCK <n>": n bytes of every value but the line feed and NUL (the
// driver's string read ends text at a NUL), then a line feed, so that terminated and
// counted reads both take exactly the whole reply.
inline std::string ReplyOf(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * 7 % 256);
  for (char& c : out) {
    if (c == '\n' || c == '\0') c = '\r';
  }
  out.back() = '\n';
  return out;
}

// Makes the replies of `sizes` and teaches `emu` to send them; the emulator's share of an
// exchange is then only sending one. `replies` must outlive the emulator's use of it.
inline void AddBlockReplies(tq482x::Emulator& emu, const std::vector<size_t>& sizes,
                            std::map<size_t, std::string>& replies) {
  for (size_t size : sizes) replies[size] = ReplyOf(size);
  emu.AddCommand("BLOCK %d", [&replies](tq482x::InstrumentState&, const tq482x::Captures& a) {
    return tq482x::Reply::Bytes(replies.at(static_cast<size_t>(a.Int(0))));
  });
}

}  // namespace bench
