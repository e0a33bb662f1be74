/*
 * Tests the update check against a local HTTP server reached through the MELVARO_UPDATE_URL
 * environment variable. Each test builds a TVersionServer with a canned reply and points the
 * variable at it. It then calls TUpdateClient::Check with the current version and a failure text,
 * and inspects three things: the returned TResult, the message boxes the scripted prompter
 * recorded and answered, and the URLs the recording opener received. The fixture unsets the
 * variable after each test only when it was unset before the test began.
 */
#include "settings/update_check.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "recording_url_opener.h"
#include "scripted_prompter.h"

namespace melvaro {
namespace {

// An HTTP server on 127.0.0.1 that answers every request with one fixed response, or
// never answers (`silent`).
class TVersionServer final : public QObject {
 public:
  // The server listens on a free port that the system picks. Every accepted socket appends its
  // bytes to the one shared request_. It replies only once a blank line ends the headers, so a
  // request split across reads still gets exactly one reply. A silent server never replies, which
  // leaves the client to time out.
  TVersionServer(QByteArray response, bool silent = false)
      : response_(std::move(response)), silent_(silent) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          request_ += socket->readAll();
          // A partial header block returns here and waits for the next readyRead to complete it.
          if (!request_.contains("\r\n\r\n") || silent_) return;
          socket->write(response_);
          // Closing after the write matches the reply's Connection: close, so the client sees the
          // body end.
          socket->disconnectFromHost();
        });
      }
    });
  }
  QString Url() const {
    return QStringLiteral("http://127.0.0.1:%1/mlvr_update.txt").arg(server_.serverPort());
  }
  // Returns every byte received so far, across all connections.
  QByteArray Request() const { return request_; }

 private:
  QTcpServer server_;
  QByteArray response_;
  QByteArray request_;
  bool silent_;
};

// Builds a 200 reply whose Content-Length is the body size; for example, body "3.5" gives
// Content-Length: 3.
QByteArray Ok(const QByteArray& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class UpdateCheckTest : public testing::Test {
 protected:
  void SetUp() override { hadUrl_ = qEnvironmentVariableIsSet("MELVARO_UPDATE_URL"); }
  void TearDown() override {
    if (!hadUrl_) qunsetenv("MELVARO_UPDATE_URL");
  }
  // Sets the update URL that the following Check uses.
  void PointAt(const QString& url) { qputenv("MELVARO_UPDATE_URL", url.toUtf8()); }
  bool hadUrl_ = false;
};

// Tests pass this as the failure text and expect it shown verbatim as the only message.
const QString kFailure =
    QStringLiteral("Checking the latest version failed,please check your network.");

TEST_F(UpdateCheckTest, ANewerVersionOffersTheDownloadPage) {
  TVersionServer server(Ok("3.5"));
  PointAt(server.Url());
  test::TScriptedPrompter prompter;
  test::TRecordingUrlOpener opener;
  prompter.Answer(QMessageBox::Yes);
  TUpdateClient client;
  EXPECT_EQ(client.Check(QStringLiteral("2.7"), kFailure, nullptr), TUpdateClient::TResult::Newer);
  ASSERT_EQ(prompter.prompts.size(), 1u);
  EXPECT_EQ(
      prompter.prompts[0].text,
      QStringLiteral("The latest version of Melvaro is 3.5\n\rDo you want to download it now?"));
  EXPECT_EQ(prompter.prompts[0].caption, QStringLiteral("Information"));
  EXPECT_EQ(prompter.prompts[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(prompter.prompts[0].icon, QMessageBox::Information);
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], DownloadPageUrl());
  EXPECT_TRUE(server.Request().startsWith("GET /mlvr_update.txt HTTP/1.1\r\n"));
}

// The comparison is numeric: "10" sorts before "2.7" as a string, yet the result here is Newer.
TEST_F(UpdateCheckTest, AnsweringNoOpensNothing) {
  TVersionServer server(Ok("10"));
  PointAt(server.Url());
  test::TScriptedPrompter prompter;
  test::TRecordingUrlOpener opener;
  prompter.Answer(QMessageBox::No);
  TUpdateClient client;
  EXPECT_EQ(client.Check(QStringLiteral("2.7"), kFailure, nullptr), TUpdateClient::TResult::Newer);
  EXPECT_TRUE(opener.opened.empty());
}

struct TAnswerCase {
  const char* name;
  QByteArray response;
  TUpdateClient::TResult result;
  QString message;
};

// Equal and older versions report Latest, and a trailing CRLF after "1.9" is still accepted. Text
// that is not a version, an empty body, and a 404 all fail. The 404 fails even though its body
// "9.9" is newer, so the status is checked before the body.
TEST_F(UpdateCheckTest, AnswersOtherThanANewerVersion) {
  const QString latest = QStringLiteral("The current version is the latest version.");
  const TAnswerCase cases[] = {
      {"equal", Ok("2.7"), TUpdateClient::TResult::Latest, latest},
      {"older", Ok("1.9\r\n"), TUpdateClient::TResult::Latest, latest},
      {"not a number", Ok("<html>moved</html>"), TUpdateClient::TResult::Failed, kFailure},
      {"empty", Ok(""), TUpdateClient::TResult::Failed, kFailure},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\nConnection: close\r\n\r\n9.9",
       TUpdateClient::TResult::Failed, kFailure},
  };
  for (const TAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVersionServer server(c.response);
    PointAt(server.Url());
    test::TScriptedPrompter prompter;
    TUpdateClient client;
    EXPECT_EQ(client.Check(QStringLiteral("2.7"), kFailure, nullptr), c.result);
    // Each case shows exactly one message box.
    EXPECT_EQ(prompter.Messages(), QStringList{c.message});
    EXPECT_EQ(prompter.prompts.at(0).caption, QStringLiteral("Information"));
  }
}

// The listener is destroyed before use, so its port refuses the connection.
TEST_F(UpdateCheckTest, ARefusedConnectionFails) {
  quint16 port = 0;
  {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    port = closed.serverPort();
  }
  PointAt(QStringLiteral("http://127.0.0.1:%1/mlvr_update.txt").arg(port));
  test::TScriptedPrompter prompter;
  TUpdateClient client;
  EXPECT_EQ(client.Check(QStringLiteral("2.7"), kFailure, nullptr), TUpdateClient::TResult::Failed);
  EXPECT_EQ(prompter.Messages(), QStringList{kFailure});
}

// The silent server forces the 300 ms timeout. The zero-delay timer fires inside the first Check's
// wait, where Waiting() is true. The second Check made there returns Busy without showing
// anything, so only the first call's own failure text appears.
TEST_F(UpdateCheckTest, AServerThatNeverAnswersTimesOutAndASecondCheckMeanwhileDoesNothing) {
  TVersionServer server(Ok("3.0"), /*silent=*/true);
  PointAt(server.Url());
  test::TScriptedPrompter prompter;
  TUpdateClient client;
  client.TimeoutMs = 300;
  // While the first check waits, the event loop runs: a second check on the same
  // client started from there returns at once.
  TUpdateClient::TResult second = TUpdateClient::TResult::Newer;
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(client.Waiting());
    second = client.Check(QStringLiteral("2.7"), kFailure, nullptr);
  });
  const QString detect = QStringLiteral("Detect latest version failed,please check your network.");
  EXPECT_EQ(client.Check(QStringLiteral("2.7"), detect, nullptr), TUpdateClient::TResult::Failed);
  EXPECT_EQ(second, TUpdateClient::TResult::Busy);
  EXPECT_FALSE(client.Waiting());
  EXPECT_EQ(prompter.Messages(), QStringList{detect});
}

// With the variable unset, the default URL uses port 80 and the paths shown.
TEST_F(UpdateCheckTest, TheVersionFileIsOnTheHomePageByDefault) {
  qunsetenv("MELVARO_UPDATE_URL");
  EXPECT_EQ(UpdateFileUrl().path(), QStringLiteral("/mlvr_update.txt"));
  EXPECT_EQ(UpdateFileUrl().port(), 80);
  EXPECT_EQ(DownloadPageUrl().path(), QStringLiteral("/download.htm"));
}

}  // namespace
}  // namespace melvaro
