// What the event-server component was asked to do, kept process-wide for the tests that
// switch the record on and read it back, and the switches that make an operation fail on
// purpose. Off, nothing is kept: a long-running client opens any number of sessions in
// the same memory.
#pragma once

#include <string>
#include <vector>

#include "platform/com/types.h"

namespace eventserver {

enum class Operation { RegisterSource, UnregisterSource, PostEvent };

// One call the component received, with the arguments that matter for the operation.
struct RecordedCall {
  Operation operation = Operation::RegisterSource;
  HRESULT result = S_OK;
  // RegisterSource: the cookie handed out (-1 when it failed); the others: the one given.
  LONG cookie = -1;
  // RegisterSource's three leading numbers; PostEvent's reserved number is reserved[0].
  LONG reserved[3] = {0, 0, 0};
  std::u16string name;         // RegisterSource
  std::u16string description;  // RegisterSource
  std::u16string sourceName;   // RegisterSource
  DWORD levelFlags = 0;        // PostEvent
  LONG eventCode = 0;          // PostEvent
  std::u16string text;         // PostEvent
};

// From now on the calls received are kept (true) or not (false, as the process starts).
void SetRecording(bool on);
// A copy of the calls kept since the last ClearRecord, oldest first.
std::vector<RecordedCall> RecordedCalls();
// Forgets the recorded calls and turns every failure switch off; recording stays as set.
void ClearRecord();

// From now on `operation` fails with `hr` (and has no effect); S_OK turns it off again.
void SetFailure(Operation operation, HRESULT hr);
// The failure set for `operation`, S_OK when none. Used by the component.
HRESULT FailureOf(Operation operation);

// Appends one call while recording is on. Used by the component.
void Record(RecordedCall call);

// Component objects alive in the process, so a test can see that every reference a
// client took was given back.
ULONG LiveObjects();
void ObjectCreated();
void ObjectDestroyed();

}  // namespace eventserver
