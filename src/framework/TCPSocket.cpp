#include "framework/TCPSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QByteArray>
#include <QMetaObject>
#include <QTcpSocket>
#include <cstdint>

#include "framework/EventGuard.h"
#include "framework/HostLookup.h"
#include "framework/Window.h"

namespace fw {

namespace {

int MapSocketError(QAbstractSocket::SocketError e) {
  switch (e) {
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::SocketTimeoutError:
      return TCPSocket::kConnectionLost;
    case QAbstractSocket::HostNotFoundError:
      return TCPSocket::kHostNotFound;
    case QAbstractSocket::AddressInUseError:
      return TCPSocket::kAddressInUse;
    case QAbstractSocket::UnsupportedSocketOperationError:
    case QAbstractSocket::OperationError:
      return TCPSocket::kInvalidState;
    case QAbstractSocket::SocketResourceError:
      return TCPSocket::kOutOfResources;
    default:
      return TCPSocket::kOtherError;
  }
}

}  // namespace

// All events go through Pump(), run from a queued call, so they reach the caller from the event loop in a
// fixed order (Connected, data, Error) and never from inside one of our own calls or a handler.
struct TCPSocket::Impl {
  TCPSocket* self;
  QTcpSocket* sock;
  // Cleared on destruction; queued calls and code after a handler check it, because a handler may delete
  // the socket object.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  bool pumpQueued = false;
  bool inHandler = false;
  bool pendingConnected = false;
  int pendingError = 0;
  bool failed = false;  // this connection already reported its error
  bool lookingUp = false;
  // Counts arrivals so a handler that leaves data unread is not called again until more comes.
  uint64_t receivedSeq = 0;
  uint64_t deliveredSeq = 0;

  explicit Impl(TCPSocket* s) : self(s), sock(new QTcpSocket()) {
    sock->setReadBufferSize(0);
    QObject::connect(sock, &QAbstractSocket::connected, sock, [this] {
      pendingConnected = true;
      QueuePump();
    });
    QObject::connect(sock, &QIODevice::readyRead, sock, [this] {
      if (Drain()) QueuePump();
    });
    QObject::connect(sock, &QAbstractSocket::errorOccurred, sock,
                     [this](QAbstractSocket::SocketError e) { Fail(MapSocketError(e)); });
    QObject::connect(sock, &QAbstractSocket::disconnected, sock, [this] { Fail(kConnectionLost); });
    QObject::connect(sock, &QAbstractSocket::stateChanged, sock, [this](QAbstractSocket::SocketState st) {
      if (st == QAbstractSocket::HostLookupState) {
        lookingUp = true;
        LookupStarted();
      } else if (lookingUp) {
        lookingUp = false;
        LookupAnswered();
      }
    });
  }

  ~Impl() {
    *alive = false;
    AbandonLookup();
    sock->disconnect();
    sock->abort();
    // Deferred: we may be running inside one of the socket's own signals.
    sock->deleteLater();
  }

  // Moves what Qt holds into our buffer, read straight into its end: one copy, and no allocation while
  // the buffer has room (readers that trade storage with it keep that room). The consumed front is
  // dropped only when it is at least half the buffer, so the moves stay linear in the bytes received.
  bool Drain() {
    if (!sock->isOpen()) return false;
    const qint64 avail = sock->bytesAvailable();
    if (avail <= 0) return false;
    std::string& buf = self->buffer_;
    size_t& pos = self->readPos_;
    if (pos == buf.size()) {
      buf.clear();
      pos = 0;
    } else if (pos > 0 && pos >= buf.size() / 2) {
      buf.erase(0, pos);
      pos = 0;
    }
    const size_t at = buf.size();
    buf.resize(at + static_cast<size_t>(avail));
    const qint64 got = sock->read(buf.data() + at, avail);
    buf.resize(at + static_cast<size_t>(std::max<qint64>(got, 0)));
    if (got <= 0) return false;
    ++receivedSeq;
    QuickAck();
    return true;
  }

  // Acknowledges at once instead of after the delayed-ACK timer: a server that writes a reply in pieces
  // (Nagle on its side) would otherwise stall 40 ms at the end of every reply. Linux clears the flag
  // after a while, so it is set again after each read.
  void QuickAck() {
#ifdef TCP_QUICKACK
    const qintptr fd = sock->socketDescriptor();
    if (fd < 0) return;
    int on = 1;
    setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
  }

  void Fail(int code) {
    Drain();  // data that came before the close stays readable and is delivered first
    if (failed) {
      QueuePump();
      return;
    }
    failed = true;
    pendingError = code;
    QueuePump();
  }

  void QueuePump() {
    if (pumpQueued) return;
    pumpQueued = true;
    std::weak_ptr<bool> weak = alive;
    QMetaObject::invokeMethod(
        sock,
        [this, weak] {
          auto a = weak.lock();
          if (!a || !*a) return;
          pumpQueued = false;
          Pump();
        },
        Qt::QueuedConnection);
  }

  // Calls one handler; returns false when the handler destroyed the socket. The handler is copied
  // first because destroying the socket destroys the member it lives in.
  bool CallHandler(const std::function<void()>& member) {
    if (!member) return true;
    const std::function<void()> handler = member;
    std::shared_ptr<bool> a = alive;
    inHandler = true;
    GuardEvent("TCPSocket event", handler);
    if (!*a) return false;
    inHandler = false;
    return true;
  }

  bool HasPending() const {
    return pendingConnected || pendingError || (receivedSeq > deliveredSeq && self->BytesAvailable() > 0);
  }

  void Pump() {
    // A handler is still on the stack (it opened a nested loop): it is re-pumped when it returns.
    if (inHandler) return;
    if (pendingConnected) {
      pendingConnected = false;
      if (!CallHandler(self->Connected)) return;
    } else if (receivedSeq > deliveredSeq && self->BytesAvailable() > 0) {
      deliveredSeq = receivedSeq;
      if (!CallHandler(self->DataAvailable)) return;
    } else if (pendingError) {
      const int code = pendingError;
      pendingError = 0;
      self->lastError_ = code;
      if (self->Error && !CallHandler([handler = self->Error, code] { handler(code); })) return;
    }
    // Whatever arrived while the handler ran (data, an error, a new connection) has had no event yet;
    // data the handler merely left unread does not count, so there is no endless loop.
    if (HasPending()) QueuePump();
  }

  void Disconnect() {
    if (sock->state() != QAbstractSocket::ConnectedState) {
      Stop();
      return;
    }
    Drain();
    failed = true;  // the close that follows is ours, not an error
    pendingError = 0;
    sock->flush();
    sock->disconnectFromHost();
  }

  // An abort takes the answer from a lookup that is still running, not the lookup from its thread: it
  // stays counted.
  void AbandonLookup() { lookingUp = false; }

  // Stops the connection without events; what was received stays in the buffer.
  void Stop() {
    AbandonLookup();
    if (sock->state() != QAbstractSocket::UnconnectedState) {
      Drain();
      const bool blocked = sock->blockSignals(true);
      sock->abort();
      sock->blockSignals(blocked);
    }
    pendingConnected = false;
    pendingError = 0;
    deliveredSeq = receivedSeq;
  }
};

TCPSocket::TCPSocket(Window* owner) : owner_(owner), impl_(std::make_unique<Impl>(this)) {
  if (owner_) owner_->RegisterOwned(this);
}

TCPSocket::~TCPSocket() {
  if (owner_) owner_->UnregisterOwned(this);
}

void TCPSocket::OwnerClosing() {
  Connected = nullptr;
  DataAvailable = nullptr;
  Error = nullptr;
  impl_->Stop();
  owner_ = nullptr;
}

void TCPSocket::Connect() {
  impl_->Stop();
  buffer_.clear();
  readPos_ = 0;
  impl_->failed = false;
  lastError_ = 0;
  if (port_ < 1 || port_ > 65535) {
    impl_->Fail(kBadPort);
    return;
  }
  impl_->sock->connectToHost(QString::fromStdString(address_), static_cast<quint16>(port_));
}

void TCPSocket::Close() { impl_->Stop(); }

void TCPSocket::Disconnect() { impl_->Disconnect(); }

bool TCPSocket::IsConnected() const { return impl_->sock->state() == QAbstractSocket::ConnectedState; }

void TCPSocket::Write(const std::string& bytes) {
  if (bytes.empty()) return;
  const auto st = impl_->sock->state();
  if (st != QAbstractSocket::ConnectedState && st != QAbstractSocket::ConnectingState &&
      st != QAbstractSocket::HostLookupState)
    return;
  impl_->sock->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void TCPSocket::Flush() {
  if (impl_->sock->state() == QAbstractSocket::ConnectedState) impl_->sock->flush();
}

bool TCPSocket::TakeLine(std::string_view& line) {
  const std::string_view rest = Unread();
  const size_t lf = rest.find('\n');
  if (lf == std::string_view::npos) return false;
  line = rest.substr(0, lf > 0 && rest[lf - 1] == '\r' ? lf - 1 : lf);
  readPos_ += lf + 1;
  return true;
}

std::string_view TCPSocket::Take(size_t n) {
  const std::string_view out = Unread().substr(0, n);
  readPos_ += out.size();
  return out;
}

const std::string& TCPSocket::Lookahead() const {
  if (readPos_ > 0) {
    buffer_.erase(0, readPos_);
    readPos_ = 0;
  }
  return buffer_;
}

std::string TCPSocket::ReadAll() {
  std::string out;
  if (readPos_ > 0) {
    out.assign(buffer_, readPos_);
    buffer_.clear();
  } else if (!buffer_.empty()) {
    out.swap(buffer_);  // an empty buffer keeps its room for the next data
  }
  readPos_ = 0;
  return out;
}

void TCPSocket::ReadAllInto(std::string& out) {
  out.clear();
  if (readPos_ > 0) {
    out.append(buffer_, readPos_);
    buffer_.clear();
  } else {
    out.swap(buffer_);
  }
  readPos_ = 0;
}

void TCPSocket::TakeInto(size_t n, std::string& out) {
  const size_t available = BytesAvailable();
  if (n >= available) {
    ReadAllInto(out);
    return;
  }
  const size_t after = available - n;
  if (readPos_ > 0 || after >= n) {
    out.assign(Take(n));
    return;
  }
  out.assign(buffer_, n, after);
  buffer_.resize(n);
  buffer_.swap(out);
}

std::string TCPSocket::Read(size_t n) {
  if (readPos_ == 0 && n >= buffer_.size()) return ReadAll();
  return std::string(Take(n));
}

}  // namespace fw
