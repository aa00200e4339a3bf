// A real `serve` process attacked over TCP: the token beyond loopback (refusing to start
// without one, then header and cookie, missing, wrong and right), methods other than GET and
// HEAD, paths that try to leave the site, an oversized request, a client that sends its
// request a byte at a time, and a thousand connections held open at once.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>
#include <memory>
#include <vector>

#include "../archive/test_archives.h"
#include "serve_harness.h"

namespace quilmar {
namespace {

using testing::Get;
using testing::HttpAnswer;

constexpr char kToken[] = "field-day-2026-0123456789abcdef";

class ServeSecurity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new QString(testing::TestFolder() + "/serve-security");
    QDir().mkpath(*folder + "/site/img");
    Write(*folder + "/site/index.html", "<!DOCTYPE html><title>archive</title>");
    Write(*folder + "/site/img/a.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    Write(*folder + "/secret.txt", "outside the site");
    Write(*folder + "/token", QByteArray(kToken) + "\n");
    const auto added = testing::RunArchiveCommand(
        {"--archive", Archive(), "add", QUILMAR_SAMPLES_DIR "/demo.kss"});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }
  static void Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  static QString Archive() { return *folder + "/archive.sqlite"; }
  static QStringList Serve(const QStringList& more) {
    return QStringList{"--archive", Archive(), "serve", "--site", *folder + "/site"} + more;
  }

  static QString* folder;
};

QString* ServeSecurity::folder = nullptr;

TEST_F(ServeSecurity, BeyondLoopbackOnlyWithAToken) {
  struct Case {
    QStringList options;
    int exitCode;  // -1: it starts
    const char* says;
  };
  const Case cases[] = {
      {{"--listen", "0.0.0.0:0"}, 2, "--token-file"},
      {{"--listen", "[::]:0"}, 2, "--token-file"},
      {{"--listen", "0.0.0.0:0", "--token-file", *folder + "/missing"}, 2, "token file"},
      {{"--listen", "0.0.0.0:0", "--token-file", *folder + "/site/index.html"}, 2, "token"},
      {{"--listen", "somewhere:80"}, 2, "not an IP address"},
      {{"--listen", "0.0.0.0:0", "--token-file", *folder + "/token"}, -1, "token needed"},
      {{"--listen", "127.0.0.1:0"}, -1, "no token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.join(' ').toStdString());
    testing::ServeProcess server;
    const bool started = server.Start(Serve(c.options));
    EXPECT_EQ(started, c.exitCode < 0) << server.Output().toStdString();
    if (!started) {
      EXPECT_EQ(server.WaitForExit(10000), c.exitCode);
    }
    EXPECT_TRUE(server.Output().contains(QLatin1String(c.says))) << server.Output().toStdString();
  }
}

TEST_F(ServeSecurity, TokenByHeaderOrCookie) {
  testing::ServeProcess server;
  ASSERT_TRUE(server.Start(Serve({"--listen", "127.0.0.1:0", "--token-file", *folder + "/token"})));
  const QByteArray right = kToken;
  struct Case {
    QByteArray path;
    QList<QByteArray> headers;
    int status;
  };
  const Case cases[] = {
      {"/api/latest", {}, 401},
      {"/api/latest", {"Authorization: Bearer wrong-token-0000000000000000"}, 401},
      {"/api/latest", {"Authorization: Bearer " + right.left(right.size() - 1)}, 401},
      {"/api/latest", {"Authorization: Bearer " + right + "0"}, 401},
      {"/api/latest", {"Authorization: Bearer " + right}, 200},
      {"/api/latest", {"Cookie: quilmar_token=wrong"}, 401},
      {"/api/latest", {"Cookie: lang=en; quilmar_token=" + right}, 200},
      {"/api/frame/1", {}, 401},
      {"/api/passes", {"Cookie: quilmar_token=" + right}, 200},
      {"/", {}, 302},
      {"/img/a.svg", {}, 302},
      {"/", {"Cookie: quilmar_token=" + right}, 200},
      {"/login", {}, 200},
      {"/login.js", {}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.path + " " + c.headers.join(" | ")).toStdString());
    const HttpAnswer answer = Get(server.Port(), c.path, c.headers);
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 302) {
      EXPECT_EQ(answer.Header("Location"), "/login");
    }
    if (c.status == 401) {
      EXPECT_FALSE(answer.body.contains("sections"));
    }
  }
  // The WebSocket asks for the token too: refused without it, open with the cookie.
  QWebSocket refused;
  QSignalSpy refusedOpen(&refused, &QWebSocket::connected);
  QSignalSpy refusedGone(&refused, &QWebSocket::disconnected);
  refused.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(server.Port())));
  EXPECT_TRUE(refusedGone.wait(5000));
  EXPECT_EQ(refusedOpen.count(), 0);
  QWebSocket allowed;
  QSignalSpy allowedOpen(&allowed, &QWebSocket::connected);
  QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(server.Port())));
  request.setRawHeader("Cookie", "quilmar_token=" + right);
  allowed.open(request);
  EXPECT_TRUE(allowedOpen.wait(5000));
}

TEST_F(ServeSecurity, OnlyGetAndHead) {
  testing::ServeProcess server;
  ASSERT_TRUE(server.Start(Serve({"--listen", "127.0.0.1:0"})));
  for (const QByteArray method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "BREW"}) {
    for (const QByteArray path : {"/api/latest", "/", "/api/frame/1"}) {
      SCOPED_TRACE((method + " " + path).toStdString());
      const HttpAnswer answer =
          testing::Request(server.Port(), method, path, {"Content-Length: 0"});
      EXPECT_EQ(answer.status, 405);
      EXPECT_EQ(answer.Header("Allow"), "GET, HEAD");
    }
  }
  const HttpAnswer head = testing::Request(server.Port(), "HEAD", "/api/passes");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.isEmpty());
  EXPECT_GT(head.Header("Content-Length").toInt(), 0);
  const HttpAnswer page = Get(server.Port(), "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.Header("X-Content-Type-Options"), "nosniff");
  EXPECT_TRUE(page.Header("Content-Security-Policy").startsWith("default-src 'self'"));
  EXPECT_FALSE(page.Header("Cache-Control").isEmpty());
}

TEST_F(ServeSecurity, NoPathLeavesTheSite) {
  testing::ServeProcess server;
  ASSERT_TRUE(server.Start(Serve({"--listen", "127.0.0.1:0"})));
  const QByteArray paths[] = {
      "/../secret.txt",
      "/img/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2e%2e%2fsecret.txt",
      "/img%2f..%2f..%2fsecret.txt",
      "/%252e%252e%252fsecret.txt",
      "/..%5csecret.txt",
      "/javascript/../../../../etc/passwd",
      "/javascript/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
      "/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
  };
  for (const QByteArray& path : paths) {
    SCOPED_TRACE(path.toStdString());
    const HttpAnswer answer = Get(server.Port(), path);
    EXPECT_EQ(answer.status, 404);
    EXPECT_FALSE(answer.body.contains("outside the site"));
    EXPECT_FALSE(answer.body.contains("root:"));
  }
  EXPECT_EQ(Get(server.Port(), "/img/a.svg").Header("Content-Type"), "image/svg+xml");
}

TEST_F(ServeSecurity, OversizedRequestsAreRefused) {
  testing::ServeProcess server;
  ASSERT_TRUE(server.Start(Serve({"--listen", "127.0.0.1:0"})));
  const QByteArray get = "GET /api/passes HTTP/1.1\r\nHost: a\r\n";
  struct Case {
    QByteArray request;
    int status;
  };
  const Case cases[] = {
      {get + "X-Long: " + QByteArray(40000, 'a') + "\r\n\r\n", 431},
      {get + "X-Endless: " + QByteArray(40000, 'a'), 431},
      {get + "Content-Length: 100000000\r\n\r\n", 413},
      {get + "Transfer-Encoding: chunked\r\n\r\n", 411},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const HttpAnswer answer = testing::Exchange(server.Port(), c.request);
    EXPECT_EQ(answer.status, c.status);
  }
  // The server still answers.
  EXPECT_EQ(Get(server.Port(), "/api/passes").status, 200);
}

// A client that sends its request a byte a second is dropped at the request's deadline
// (10 s), while others are answered meanwhile.
TEST_F(ServeSecurity, SlowRequestIsDropped) {
  testing::ServeProcess server;
  ASSERT_TRUE(server.Start(Serve({"--listen", "127.0.0.1:0"})));
  QTcpSocket slow;
  slow.connectToHost(QStringLiteral("127.0.0.1"), server.Port());
  ASSERT_TRUE(slow.waitForConnected(5000));
  const QByteArray request =
      "GET /api/passes HTTP/1.1\r\nHost: a\r\nX-Slow: " + QByteArray(100, 'z') + "\r\n\r\n";
  QElapsedTimer timer;
  timer.start();
  qsizetype sent = 0;
  while (slow.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 20000 &&
         sent < request.size()) {
    slow.write(request.mid(sent++, 1));
    slow.waitForBytesWritten(1000);
    if (slow.waitForReadyRead(1000)) {
      break;
    }
    if (sent == 3) {
      EXPECT_EQ(Get(server.Port(), "/api/passes").status, 200);
    }
  }
  const QByteArray answer = slow.readAll();
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 408")) << answer.toStdString();
  EXPECT_LT(timer.elapsed(), 13000);
  EXPECT_GT(timer.elapsed(), 8000);
  EXPECT_TRUE(slow.state() != QAbstractSocket::ConnectedState || slow.waitForDisconnected(3000));
}

// A thousand connections held open: the server keeps answering others (the one idle longest
// gives way) and its memory stays bounded; once they are dropped it answers as before.
TEST_F(ServeSecurity, AThousandConnections) {
  testing::ServeProcess server;
  ASSERT_TRUE(server.Start(Serve({"--listen", "127.0.0.1:0"})));
  ASSERT_EQ(Get(server.Port(), "/api/latest").status, 200);
  const qint64 before = server.ResidentKib();
  std::vector<std::unique_ptr<QTcpSocket>> held;
  for (int i = 0; i < 1000; ++i) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QStringLiteral("127.0.0.1"), server.Port());
    ASSERT_TRUE(socket->waitForConnected(5000)) << i;
    // Half of them start a request and stall.
    if (i % 2 == 0) {
      socket->write("GET /api/latest HTTP/1.1\r\nHost: a\r\n");
      socket->flush();
    }
    held.push_back(std::move(socket));
  }
  QThread::msleep(500);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const HttpAnswer answer = Get(server.Port(), "/api/latest");
    EXPECT_EQ(answer.status, 200);
  }
  const qint64 during = server.ResidentKib();
  EXPECT_LT(during - before, 64 * 1024) << before << " KiB before, " << during << " during";
  held.clear();
  QThread::msleep(500);
  EXPECT_EQ(Get(server.Port(), "/api/latest").status, 200);
}

}  // namespace
}  // namespace quilmar
