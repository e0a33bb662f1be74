// TJobHost: what the job windows need of the window that hands them a job (the main
// window implements it). Jobs reach the window only through this: its drive choice, its
// lists as the engine's compilation or as track files, and showing or disabling it.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "common/track_texts.h"

class QWidget;

namespace melvaro {

class TCDWriterXP;
class TDiscBurner;

class TJobHost {
 public:
  virtual ~TJobHost() = default;
  // The window itself (shown, hidden, disabled while a job writes).
  virtual QWidget& HostWindow() = 0;
  virtual TDiscBurner& Burner() = 0;
  virtual TCDWriterXP& AudioWriter() = 0;
  // The entry of the drive list the user chose, and its place in the list.
  virtual QString ChosenDrive() const = 0;
  virtual int ChosenDriveIndex() const = 0;
  // The data list into the engine's compilation, the session `importSession` first
  // (0: none); false (the user told) when a file cannot be added.
  virtual bool FillCompilation(uint8_t importSession) = 0;
  // The Audio CD list's files in order, and its total playing time in seconds.
  virtual QStringList TrackFiles() const = 0;
  virtual int64_t TotalTime() const = 0;
  // The CD-Text of the Audio CD list: its rows' titles and performers as edited there.
  virtual TDiscText DiscText() const = 0;
  // Adds files to the data list (the autorun files).
  virtual void AddDiscFiles(const QStringList& paths) = 0;
  // Saves the current list as a task file, asking for a name.
  virtual void SaveTaskFile() = 0;
  // Closes the window and with it the program's session of work.
  virtual void CloseHost() = 0;
  virtual QString ProgramFolder() const = 0;
};

}  // namespace melvaro
