// The process-wide record of calls and failure switches, behind one lock.
#include "platform/eventserver/recorder.h"

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

namespace eventserver {
namespace {

// One lock guards the recording switch, the kept calls and the failure switches; `failures` has
// one slot per Operation, reached through IndexOf.
struct Recorder {
  std::mutex mutex;
  bool recording = false;
  std::vector<RecordedCall> calls;
  std::array<HRESULT, 3> failures{S_OK, S_OK, S_OK};
};

// Built on first use, exactly once whichever threads arrive together.
Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

std::atomic<ULONG>& LiveCount() {
  // The live-object count sits outside the Recorder, so creating and destroying component objects
  // never takes its lock.
  static std::atomic<ULONG> count{0};
  return count;
}

// The enum order gives the slot: RegisterSource 0, UnregisterSource 1, PostEvent 2, the three
// slots of `failures`.
size_t IndexOf(Operation operation) { return static_cast<size_t>(operation); }

}  // namespace

void SetRecording(bool on) {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  r.recording = on;
}

std::vector<RecordedCall> RecordedCalls() {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  // Returns a copy made under the lock, so the caller can read it while other threads keep
  // recording.
  return r.calls;
}

void ClearRecord() {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  r.calls.clear();
  r.failures.fill(S_OK);
}

void SetFailure(Operation operation, HRESULT hr) {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  r.failures[IndexOf(operation)] = hr;
}

HRESULT FailureOf(Operation operation) {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  return r.failures[IndexOf(operation)];
}

void Record(RecordedCall call) {
  Recorder& r = TheRecorder();
  std::lock_guard lock(r.mutex);
  // With recording off the call is dropped, so nothing accumulates.
  if (r.recording) r.calls.push_back(std::move(call));
}

ULONG LiveObjects() { return LiveCount().load(std::memory_order_acquire); }
void ObjectCreated() { LiveCount().fetch_add(1, std::memory_order_acq_rel); }
void ObjectDestroyed() { LiveCount().fetch_sub(1, std::memory_order_acq_rel); }

}  // namespace eventserver
