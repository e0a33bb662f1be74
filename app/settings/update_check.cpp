/*
 * Fetches a version number from the update file's address and compares it with the running
 * version. Check blocks its caller in a local event loop until the reply finishes or the timer
 * fires, and reads the body only on success. It then parses both numbers and shows one of three
 * messages. waiting_ marks a check in progress, so a call made from the still-running event loop
 * returns Busy.
 */
#include "settings/update_check.h"

#include <QEventLoop>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <optional>

#include "common/identity.h"
#include "platform/prompter.h"
#include "platform/url_opener.h"

namespace melvaro {
namespace {

// A decimal number in the user's format, else in the C locale's ("2.7").
std::optional<double> ReadNumber(const QString& text) {
  bool ok = false;
  // The user's locale is tried first; the C locale is only consulted when that parse fails.
  const double user = QLocale().toDouble(text.trimmed(), &ok);
  if (ok) return user;
  const double plain = QLocale::c().toDouble(text.trimmed(), &ok);
  if (ok) return plain;
  return std::nullopt;
}

}  // namespace

QUrl UpdateFileUrl() {
  const QString override = qEnvironmentVariable("MELVARO_UPDATE_URL");
  if (!override.isEmpty()) return QUrl(override);
  QUrl url(identity::HomePageAddress() + QStringLiteral("/mlvr_update.txt"));
  // The default address is forced to port 80 whatever port the home page address carries.
  url.setPort(80);
  return url;
}

QUrl DownloadPageUrl() {
  return QUrl(identity::HomePageAddress() + QStringLiteral("/download.htm"));
}

TUpdateClient::TUpdateClient(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)) {}

TUpdateClient::~TUpdateClient() = default;

TUpdateClient::TResult TUpdateClient::Check(const QString& currentVersion,
                                            const QString& failureText, QWidget* owner) {
  if (waiting_) return TResult::Busy;
  waiting_ = true;

  QNetworkRequest request(UpdateFileUrl());
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network_->get(request);
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  bool timedOut = false;
  connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  connect(&timer, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  timer.start(TimeoutMs);
  // Window messages keep being processed meanwhile: the windows redraw and stay usable.
  if (!reply->isFinished()) loop.exec();
  QByteArray body;
  bool ok = !timedOut && reply->error() == QNetworkReply::NoError;
  if (ok) body = reply->readAll();
  // The reply is aborted and scheduled for deletion whether or not it finished, and waiting_ is
  // cleared only after that.
  reply->disconnect(this);
  reply->abort();
  reply->deleteLater();
  waiting_ = false;

  const QString text = QString::fromUtf8(body).trimmed();
  // A failed fetch, an unparsable body or an unparsable current version all lead to the failure
  // message.
  const auto latest = ok ? ReadNumber(text) : std::nullopt;
  const auto current = ReadNumber(currentVersion);
  if (!latest || !current) {
    Prompter().MessageBox(owner, failureText, tr("Information"), QMessageBox::Ok,
                          QMessageBox::Information);
    return TResult::Failed;
  }
  // This is a plain numeric comparison, so "2.10" reads as 2.1 and is not newer than "2.7".
  if (*latest > *current) {
    const QString question = QStringLiteral("The latest version of ") + identity::ProductName() +
                             QStringLiteral(" is ") + text + QStringLiteral("\n\r") +
                             QStringLiteral("Do you want to download it now?");
    if (Prompter().MessageBox(owner, question, tr("Information"),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Information) == QMessageBox::Yes) {
      UrlOpener().Open(DownloadPageUrl());
    }
    return TResult::Newer;
  }
  Prompter().MessageBox(owner, tr("The current version is the latest version."), tr("Information"),
                        QMessageBox::Ok, QMessageBox::Information);
  return TResult::Latest;
}

}  // namespace melvaro
