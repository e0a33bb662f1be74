/*
 * Passes every request on to the wrapped back end and can stall one WRITE (10) on the calling
 * thread. HoldNextWrite arms the hold, and the next write clears the arm, marks holding_ and waits
 * on released_. Release opens the gate for good.
 */
#include "holding_backend.h"

#include "drive/aspi_abi.h"

namespace melvaro::shots {

THoldingBackend::THoldingBackend(std::unique_ptr<TAspiBackend> inner) : inner_(std::move(inner)) {}

void THoldingBackend::HoldNextWrite() {
  const std::lock_guard lock(mutex_);
  // Once Release has run, open_ stays true, so arming afterwards has no effect.
  armed_ = !open_;
}

bool THoldingBackend::Holding() {
  const std::lock_guard lock(mutex_);
  return holding_;
}

void THoldingBackend::Release() {
  {
    const std::lock_guard lock(mutex_);
    open_ = true;
    armed_ = false;
  }
  released_.notify_all();
}

void THoldingBackend::WaitIfHeld(const void* record) {
  const auto* request = static_cast<const TSCSIRequest*>(record);
  // Only SCSI execute requests whose CDB opcode is 0x2A are considered; all others return before
  // taking the lock.
  if (request->Command != kScExecScsiCmd || request->CDB[0] != 0x2A) return;  // WRITE (10)
  std::unique_lock lock(mutex_);
  if (!armed_) return;
  armed_ = false;
  holding_ = true;
  // The predicate makes the wait end only after Release, not on a spurious wakeup.
  released_.wait(lock, [this] { return open_; });
  holding_ = false;
}

uint32_t THoldingBackend::SupportInfo() {
  return inner_->SupportInfo();
}

uint8_t THoldingBackend::SendRequest(void* record) {
  WaitIfHeld(record);
  return inner_->SendRequest(record);
}

uint8_t THoldingBackend::SendRequestWith(void* record, TRequestContext& context) {
  WaitIfHeld(record);
  return inner_->SendRequestWith(record, context);
}

}  // namespace melvaro::shots
