// Project-internal interfaces of the stand-in's message sessions, not part of VISA-COM.
// IReadEndInfo tells how the last read ended: at the message's END, so that the formatted
// I/O object ends a message framed by END alone without waiting for a line feed, or at its
// count. IDirectIO is the C interface's direct I/O.
#pragma once

#include <string>
#include <string_view>

#include "platform/visa/visacom.h"

struct IReadEndInfo : IUnknown {
  static constexpr IID iid = com::MakeGuid("5E0B7C21-94D3-4A6F-B8E2-17C4A9D03F65");
  // VARIANT_TRUE when the last read ended at END; VARIANT_FALSE after a read that ended
  // at the count or the termination character, or failed. S_OK on a session whose
  // messages carry END, S_FALSE (and VARIANT_FALSE) on one whose do not (a raw socket).
  virtual HRESULT get_LastReadEndedAtEnd(VARIANT_BOOL* ended) = 0;
  // VARIANT_TRUE when the last read stopped at its count, before the end of its message
  // (at neither the termination character nor END): the rest is the next read's.
  virtual HRESULT get_LastReadEndedAtCount(VARIANT_BOOL* ended) = 0;
};

struct IDirectIO : IUnknown {
  static constexpr IID iid = com::MakeGuid("A3D94E61-2C7B-4F15-9E08-6B51C2F7D4A9");
  // Reads as ReadString does, up to `count` bytes into `text`, and sets `cut` to whether
  // the read stopped at its count with more of its reply to come: both under one hold of
  // the session, so no other thread's call comes between. A read that times out hands
  // out nothing and keeps what came of its reply: the next read of the session hands that
  // out first, followed by the rest, unless a write or a device clear comes between
  // (which drop it with the rest of its reply). A count of 0 reads nothing; a reply the
  // client asked for and has not read, or the rest of one, is then the next write's to
  // drop, as the rest of a reply cut at its count.
  virtual HRESULT ReadReply(LONG count, std::string* text, bool* cut) = 0;
  // Writes the bytes as a client's WriteString does, without passing them through a
  // string of characters first: the write's timeout runs from the call's start, also for
  // a long one. `written` counts the bytes that went out.
  virtual HRESULT WriteBytes(std::string_view bytes, LONG* written) = 0;
};
