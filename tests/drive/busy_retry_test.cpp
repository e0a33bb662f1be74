// The one busy-retry policy: what counts as a busy drive, the budgets, an abort, and a
// drive that no longer answers.
#include "drive/busy_retry.h"

#include "support/scripted_drive.h"

namespace melvaro::test {
namespace {

// Scripts answers to TEST UNIT READY only and counts how many were sent.
class BusyRetry : public TScriptedDriveTest {
 protected:
  // The drive answers TEST UNIT READY with `answers` in turn, then GOOD.
  void Answers(std::vector<std::function<void(TSCSIRequest&)>> answers) {
    script = std::move(answers);
    next = 0;
    sent = 0;
    // Other commands return false and are left to the scripted drive. Once the script runs out, a
    // request is left as it was, which the drive takes as GOOD.
    hook = [this](TSCSIRequest& r) {
      if (r.CDB[0] != 0x00) return false;
      ++sent;
      if (next < script.size()) script[next++](r);
      return true;
    };
  }
  bool Ready() { return device->TestUnitReady(5000); }

  std::vector<std::function<void(TSCSIRequest&)>> script;
  size_t next = 0;
  int sent = 0;
};

// A CHECK CONDITION with sense key 2 and the given additional sense code and qualifier.
auto NotReady(uint8_t asc, uint8_t ascq) {
  return [=](TSCSIRequest& r) { CheckCondition(r, 2, asc, ascq); };
}
void Busy(TSCSIRequest& r) {
  r.Status = kSsErr;
  r.TargStat = kStatusBusy;
}
void Gone(TSCSIRequest& r) {
  r.Status = kSsNoDevice;
}

TEST_F(BusyRetry, ABusyDriveIsAskedAgainUntilItAnswers) {
  Start();
  // BUSY status, becoming ready, a long write in progress, sense without a reason.
  Answers({Busy, NotReady(0x04, 0x01), NotReady(0x04, 0x08), NotReady(0x00, 0x00)});
  // Four busy answers, then GOOD: 5 commands and four 600 ms pauses, 2400 ms on the fake clock.
  EXPECT_EQ(RetryWhileBusy(*device, {10, 600}, [&] { return Ready(); }), TRetryResult::Done);
  EXPECT_EQ(sent, 5);
  EXPECT_EQ(clock.now, 4u * 600) << "a pause after each busy answer";
}

TEST_F(BusyRetry, OtherFailuresAndAVanishedDriveAreNotRetried) {
  struct {
    const char* name;
    std::function<void(TSCSIRequest&)> answer;
  } cases[] = {{"refused", [](TSCSIRequest& r) { CheckCondition(r, 5, 0x24, 0x00); }},
               {"medium error", [](TSCSIRequest& r) { CheckCondition(r, 3, 0x0C, 0x00); }},
               {"no medium", NotReady(0x3A, 0x00)},
               {"gone", Gone}};
  // Each row restarts the drive and fails at the first answer, sent once and with no pause.
  for (const auto& c : cases) {
    Start();
    Answers({c.answer});
    EXPECT_EQ(RetryWhileBusy(*device, {10, 600}, [&] { return Ready(); }), TRetryResult::Failed)
        << c.name;
    EXPECT_EQ(sent, 1) << c.name;
    EXPECT_EQ(clock.now, 0u) << c.name;
  }
}

TEST_F(BusyRetry, TheBudgetEndsTheRetriesAndAnAbortStopsThem) {
  Start();
  Answers(std::vector<std::function<void(TSCSIRequest&)>>(100, Busy));
  // With a budget of 5, five busy answers use it up, each followed by a 1000 ms pause.
  EXPECT_EQ(RetryWhileBusy(*device, {5, 1000}, [&] { return Ready(); }), TRetryResult::Exhausted);
  EXPECT_EQ(sent, 5);
  EXPECT_EQ(clock.now, 5u * 1000);

  Start();
  Answers(std::vector<std::function<void(TSCSIRequest&)>>(100, Busy));
  int looked = 0;
  // The abort check returns true on its fourth call, before the fourth attempt, so only three
  // commands go out.
  EXPECT_EQ(RetryWhileBusy(
                *device, cdb::kWriteBusy, [&] { return Ready(); }, [&] { return ++looked > 3; }),
            TRetryResult::Aborted);
  EXPECT_EQ(sent, 3) << "the abort is looked at before every attempt";
}

}  // namespace
}  // namespace melvaro::test
