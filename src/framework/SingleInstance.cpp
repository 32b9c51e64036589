#include "framework/SingleInstance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace fw {

namespace {

// A later start sends a few paths; anything beyond this is not a start of ours.
constexpr qint64 kMaxMessage = 1 << 20;
constexpr int kWaitMs = 2000;

std::string SocketPath(const std::string& key) {
  // The runtime folder is the user's own (0700); Qt checks its owner and mode.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256).toHex().left(24);
  return (folder + "/drovana-" + QString::fromLatin1(hash)).toStdString();
}

}  // namespace

struct SingleInstance::Impl {
  QLocalServer server;
  Receiver receiver;
};

SingleInstance::SingleInstance(const std::string& key)
    : impl_(std::make_unique<Impl>()), path_(SocketPath(key)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim(const std::vector<std::string>& documents, Receiver receiver) {
  const QString path = QString::fromStdString(path_);
  // Two starts at once: one decides after the other has listened.
  QLockFile lock(path + ".lock");
  lock.setStaleLockTime(10000);
  lock.tryLock(kWaitMs);

  QLocalSocket peer;
  peer.connectToServer(path);
  if (peer.waitForConnected(kWaitMs)) {
    // Paths cannot hold a NUL, so it separates them.
    QByteArray message;
    for (const std::string& d : documents) message += QByteArray::fromStdString(d) + '\0';
    peer.write(message);
    peer.waitForBytesWritten(kWaitMs);
    peer.disconnectFromServer();
    if (peer.state() != QLocalSocket::UnconnectedState) peer.waitForDisconnected(kWaitMs);
    return false;
  }

  impl_->receiver = std::move(receiver);
  QLocalServer::removeServer(path);  // a socket file a crashed run left
  impl_->server.setSocketOptions(QLocalServer::UserAccessOption);
  if (!impl_->server.listen(path)) return true;  // runs alone, unreachable for later starts
  QObject::connect(&impl_->server, &QLocalServer::newConnection, &impl_->server, [this] {
    while (QLocalSocket* s = impl_->server.nextPendingConnection()) {
      auto* buffer = new QByteArray;
      QObject::connect(s, &QLocalSocket::readyRead, s, [s, buffer] {
        *buffer += s->readAll();
        if (buffer->size() > kMaxMessage) s->abort();
      });
      QObject::connect(s, &QLocalSocket::disconnected, s, [this, s, buffer] {
        *buffer += s->readAll();
        std::vector<std::string> docs;
        if (buffer->size() <= kMaxMessage) {
          for (const QByteArray& part : buffer->split('\0'))
            if (!part.isEmpty()) docs.push_back(part.toStdString());
        }
        delete buffer;
        s->deleteLater();
        if (impl_->receiver) impl_->receiver(docs);
      });
    }
  });
  return true;
}

}  // namespace fw
