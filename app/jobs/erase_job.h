// TEraseJob: blanking a rewritable disc as an object: a request in, the end out as a
// signal, the drive's progress as a snapshot. No widget touched; the erase dialog is its
// view.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>

namespace melvaro {

class TDiscBurner;
class TJobHost;
class TJobSettings;

struct TEraseRequest {
  QString drive;      // the drive-list entry
  bool quick = true;  // a quick erase; else the whole disc
  // A BD-RE formatted without spare areas (written at full speed, no defect management)
  // instead of erased; other discs are not erasable this way.
  bool bdWithoutSpares = false;
  uint16_t eraseSpeed = 0;  // kB/s; 0: the fastest
};

class TEraseJob final : public QObject {
  Q_OBJECT

 public:
  TEraseJob(TJobHost& host, TJobSettings& settings, QObject* parent = nullptr);
  ~TEraseJob() override;

  // Selects the drive. False (with the reason in `refusal`) when it has no disc ready.
  bool SelectDrive(const TEraseRequest& request, QString* refusal);
  // Whether the disc in the selected drive can be blanked the way the request asks.
  bool Erasable() const;
  // Starts the erase; Finished follows. False when the drive refused to start it.
  bool Start();
  void Cancel();
  bool Running() const { return running_; }
  // The drive's progress, 0-100.
  int Progress() const;

 Q_SIGNALS:
  void Finished(bool withError);

 private:
  void EraseDone(bool withError);

  TJobHost& host_;
  TJobSettings& settings_;
  TEraseRequest request_;
  std::atomic<bool> running_{false};
};

}  // namespace melvaro
