// The update check: GET the version file from the vendor's web server (port 80, 60 s
// time-out) while the window messages go on being processed, compare the number in it
// with the program's version and offer the download page. MELVARO_UPDATE_URL, when set,
// replaces the version file's address.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QWidget;

namespace melvaro {

// The address of the version file.
QUrl UpdateFileUrl();
// The download page the question opens.
QUrl DownloadPageUrl();

class TUpdateClient final : public QObject {
  Q_OBJECT

 public:
  enum class TResult { Newer, Latest, Failed, Busy };

  explicit TUpdateClient(QObject* parent = nullptr);
  ~TUpdateClient() override;

  // Runs the check and tells the user, owning the message boxes by `owner`. Returns
  // only when the answer, an error or the time-out came; a check asked for while this
  // client is still waiting returns Busy at once and does nothing.
  TResult Check(const QString& currentVersion, const QString& failureText, QWidget* owner);
  bool Waiting() const { return waiting_; }

  // The time-out in milliseconds (60000); tests shorten it.
  int TimeoutMs = 60000;

 private:
  QNetworkAccessManager* network_ = nullptr;
  bool waiting_ = false;
};

}  // namespace melvaro
