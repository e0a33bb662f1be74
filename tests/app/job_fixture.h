// The job windows on the virtual recorder: the main window of MainWindowTest with the
// job and erase dialogs, settings held in memory, a progress timer ticked by hand, waits
// that return at once and a fixed clock for the log's times.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "burner/disc_burner.h"
#include "drive_store.h"
#include "job_timing.h"
#include "jobs/burning_form.h"
#include "jobs/erase_form.h"
#include "jobs/profile_job_settings.h"
#include "jobs/progress_ticker.h"
#include "main/job_windows.h"
#include "main_window_fixture.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "quick_clock.h"

namespace melvaro::test {

// Settings in memory that record the sounds played and the options dialog's showing.
class TRecordingSettings final : public TProfileJobSettings {
 public:
  void PlayCompletionSound(TCompletionSound sound) override { sounds.push_back(sound); }
  void ShowOptions() override { ++optionsShown; }
  std::vector<TCompletionSound> sounds;
  int optionsShown = 0;
};

class JobTest : public MainWindowTest {
 protected:
  TClock* EngineClock() override { return &clock; }
  static constexpr int kDvdDrive = 0;  // the recorder's default drive 0 writes every medium
  static constexpr int kCdDrive = 1;   // drive 1 writes CD-R and CD-RW

  void SetUp() override {
    MainWindowTest::SetUp();
    if (IsSkipped()) return;
    auto owned = std::make_unique<TRecordingSettings>();
    settings = owned.get();
    windows = CreateJobWindows(Window(), start_.get(), std::move(owned));
    auto manual = std::make_unique<TManualTicker>();
    ticker = manual.get();
    Form().SetTicker(std::move(manual));
    Form().Wait = [this](int ms) {
      waits.push_back(ms);
      QCoreApplication::processEvents();
    };
    Form().Now = [] { return QTime(14, 2, 7); };
    Form().ExitProgram = [this] { ++exits; };
    Form().PowerOff = [this] { ++powerOffs; };
    for (int drive : {kDvdDrive, kCdDrive}) {
      vrec::TDriveStore store(VrecFolder().toStdString(), drive);
      std::string error;
      store.Refresh(&error);
      store.Faults() = vrec::TFaults();
      store.SaveFaults(&error);
      store.RemoveMedium(&error);
    }
  }
  void TearDown() override {
    windows.reset();
    MainWindowTest::TearDown();
  }

  TBurningForm& Form() { return *windows->burning; }
  TEraseForm& Erase() { return *windows->erase; }
  TDiscBurner& Burner() { return Window().Burner(); }

  // Puts a new medium in a drive.
  void Load(vrec::TMediumKind kind, int drive = kDvdDrive) {
    vrec::TDriveStore store(VrecFolder().toStdString(), drive);
    std::string error;
    store.Refresh(&error);
    ASSERT_TRUE(store.InsertMedium(vrec::TMedium::Blank(kind), "", &error)) << error;
  }
  // Makes drive `drive` the engine's current one (as the main window's drive list does).
  void SelectDrive(int drive) {
    ASSERT_GT(static_cast<int>(Burner().DeviceList().size()), drive);
    Burner().SelectDevice(Burner().DeviceList()[static_cast<size_t>(drive)]);
  }
  // Runs the event loop until `done` or 60 s have passed.
  bool RunUntil(const std::function<bool()>& done) { return RunEventsUntil(done); }
  QStringList LogTexts() const {
    QStringList texts;
    for (const TLogLine& line : windows->burning->LogLines()) texts << line.first;
    return texts;
  }

  TQuickClock clock;
  TRecordingSettings* settings = nullptr;
  TManualTicker* ticker = nullptr;
  std::unique_ptr<TJobWindows> windows;
  std::vector<int> waits;
  int exits = 0;
  int powerOffs = 0;
};

}  // namespace melvaro::test
