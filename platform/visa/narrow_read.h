// A project-internal interface of the stand-in's message sessions, not part of VISA-COM:
// ReadString's read handed out as the bytes that arrived, for in-process callers that
// keep replies as narrow text and would otherwise widen every byte and narrow it back.
#pragma once

#include <string>

#include "platform/visa/visacom.h"

struct INarrowRead : IUnknown {
  static constexpr IID iid = com::MakeGuid("3B7B9A4B-1022-4453-A237-615457A6F3A7");
  // IMessage::ReadString's read (the same ends, results and error descriptions, which
  // name ReadString) with the bytes as they arrived, NULs included. Only a successful
  // read replaces *text. A long reply's storage is exchanged with the session's, so a
  // caller that keeps its string between reads keeps both at their size instead of
  // copying the reply.
  virtual HRESULT ReadNarrow(LONG count, std::string* text) = 0;
};
