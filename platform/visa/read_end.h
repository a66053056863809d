// A project-internal interface of the stand-in's message sessions, not part of VISA-COM:
// it tells how the last read ended: at the message's END, so that the formatted I/O object
// ends a message framed by END alone without waiting for a line feed, or at its count.
#pragma once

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
