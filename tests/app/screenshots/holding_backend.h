// A drive back end for the screenshots that passes every request on to another one and,
// when asked, keeps the next WRITE (10) waiting until it is let go: a burn held at a
// known point of its data while a picture of it is taken.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "drive/aspi_backend.h"

namespace melvaro::shots {

class THoldingBackend final : public TAspiBackend {
 public:
  explicit THoldingBackend(std::unique_ptr<TAspiBackend> inner);

  // The next WRITE (10) to reach this back end waits in it until Release().
  void HoldNextWrite();
  // A WRITE (10) waits here now.
  bool Holding();
  // Lets a waiting WRITE (10) go on; later ones pass at once.
  void Release();

  uint32_t SupportInfo() override;
  uint8_t SendRequest(void* record) override;
  uint8_t SendRequestWith(void* record, TRequestContext& context) override;

 private:
  void WaitIfHeld(const void* record);

  std::unique_ptr<TAspiBackend> inner_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool armed_ = false;
  bool holding_ = false;
  bool open_ = false;
};

}  // namespace melvaro::shots
