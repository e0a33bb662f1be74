// TMp3Decode: one MP3 file decoded to a WAVE file by the encoder (lame --decode) as a
// job: Start with the two paths, the encoder's progress and its end come back as
// signals on the main thread, and Cancel ends the encoder. The encoder's output
// (standard output and error alike) is read for the progress lines lame writes.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <memory>

#include "jobs/redirector.h"

namespace melvaro {

class TMp3Decode final : public QObject {
  Q_OBJECT

 public:
  // `dispatcher`: the redirector's (the main-thread dispatcher when null).
  explicit TMp3Decode(TDispatcher* dispatcher = nullptr, QObject* parent = nullptr);
  ~TMp3Decode() override;

  // Starts the encoder on `mp3`, writing `wav` (a file of that name is removed first, so
  // that an earlier run's output never passes for this one's). Finished follows, also
  // when the encoder is missing or cannot be started (queued then, after a red line).
  void Start(const QString& mp3, const QString& wav);
  // Ends a running encoder; Finished(false) follows without a line of its own.
  void Cancel();
  bool Active() const { return redirector_->Active(); }
  const QString& Input() const { return input_; }
  const QString& Output() const { return output_; }
  TRedirector& Redirector() { return *redirector_; }

  // One chunk of the encoder's output; every finished line is parsed.
  void ParseOutput(const char* buffer, int size);
  // The last percentage read (1 to 100), 0 before the first.
  int DecodePercent = 0;
  // The unfinished line of the output read so far.
  QString CarriedText;
  // The command line of the last Start.
  QString LastCommandLine;

  // The encoder: the program folder's lame when it is there, else lame on PATH ("" when
  // neither exists).
  static QString EncoderProgram();

 Q_SIGNALS:
  // A line the encoder gave: the decode stands at DecodePercent.
  void Progress(int percent);
  // A timed line of the log (the end of a decode, or why it could not start).
  void Line(const QString& text, const QColor& colour);
  // The end: `succeeded` when the encoder ended well and left a WAVE file.
  void Finished(bool succeeded);

 private:
  void ParseLine(const QString& line);
  void Terminated();
  void FailLater(const QString& line);

  std::unique_ptr<TRedirector> redirector_;
  QString input_;
  QString output_;
  bool cancelled_ = false;
};

}  // namespace melvaro
