// TFileInfoForm: the information of the selected audio file. An MP3 file shows its
// MPEG information and its ID3v1 tag, which the user can update or delete; any other
// file (a WAV file) its name, folder, size and playing time. The main window is
// disabled while the dialog is up.
#pragma once

#include <QDialog>
#include <QPointer>

#include "audio/audio_info.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace melvaro {

class TValueLabel;

class TFileInfoForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TFileInfoForm(QWidget* parent = nullptr);

  // Disables `mainWindow`, loads the file and shows the dialog (not modal); closing it
  // enables the main window again. `time` is the WAV layout's playing time text.
  void ShowFile(const QString& path, const QString& time, QWidget* mainWindow);
  // Loads `path` into the layout its extension asks for. False when the file could not
  // be read (the user was told).
  bool Load(const QString& path, const QString& time);
  // The tag part of the MP3 layout from the dialog's audio information.
  void FillDisplay();
  // "&Update": after the question, the edits into the tag, the tag into the file, and
  // the tag read back.
  void UpdateTag();
  // "&Delete ID3": after the question, the tag cut off the file and read back.
  void DeleteTag();

  bool Mp3Layout() const { return mp3_; }
  const audio::TAudioInfo& AudioInfo() const { return info_; }
  QLabel* Label(const char* name) const;
  QLineEdit* Edit(const char* name) const;
  QComboBox* GenreList() const { return genre_; }
  QSpinBox* TrackBox() const { return track_; }
  QGroupBox* MpegGroup() const { return mpegGroup_; }
  QGroupBox* Id3Group() const { return id3Group_; }
  QGroupBox* WavGroup() const { return wavGroup_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ShowLayout(bool mp3);
  void FitContents();
  bool LoadMp3(const QString& path);
  bool LoadWav(const QString& path, const QString& time);
  void Fail(const QString& text);

  audio::TAudioInfo info_;
  bool mp3_ = true;
  QPointer<QWidget> disabled_;
  QGroupBox* mpegGroup_ = nullptr;
  QGroupBox* id3Group_ = nullptr;
  QGroupBox* wavGroup_ = nullptr;
  TValueLabel* fileName_ = nullptr;
  TValueLabel* duration_ = nullptr;
  TValueLabel* version_ = nullptr;
  TValueLabel* flags_ = nullptr;
  TValueLabel* parameters_ = nullptr;
  TValueLabel* internal_ = nullptr;
  TValueLabel* tagStatus_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLineEdit* artist_ = nullptr;
  QLineEdit* album_ = nullptr;
  QLineEdit* year_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QComboBox* genre_ = nullptr;
  QSpinBox* track_ = nullptr;
  QPushButton* update_ = nullptr;
  QPushButton* delete_ = nullptr;
  TValueLabel* wavName_ = nullptr;
  TValueLabel* wavLocation_ = nullptr;
  TValueLabel* wavSize_ = nullptr;
  TValueLabel* wavTime_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace melvaro
