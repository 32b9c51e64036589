#include "framework/HTTPSocket.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <unordered_set>
#include <vector>

#include "framework/EventGuard.h"
#include "framework/HostLookup.h"
#include "framework/Window.h"

namespace fw {

namespace {

bool IsFetchable(const QUrl& u) {
  if (!u.isValid() || u.host().isEmpty()) return false;
  const QString scheme = u.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Errors after which the status and body are a complete HTTP answer (4xx and 5xx pages); everything else
// (connection, timeout, a body cut short, a refused redirect) means there is no usable answer.
bool IsHttpLevelError(QNetworkReply::NetworkError e) {
  return e == QNetworkReply::NoError || (e >= 201 && e <= 299) || (e >= 401 && e <= 499);
}

// Every socket's requests, so the end of the run can drop what is left.
std::unordered_set<HTTPSocket*>& LiveSockets() {
  static std::unordered_set<HTTPSocket*> live;
  return live;
}

// Requests whose host is not looked up yet, or whose redirect goes to a host not yet looked up. A request
// that ends so (dropped, or by itself: its time-out, an error) leaves its lookup counted as running.
const char* const kLookingUp = "drovanaLookingUp";

void SetLookingUp(QNetworkReply* r, bool on) {
  if (r->property(kLookingUp).toBool() == on) return;
  r->setProperty(kLookingUp, on);
  if (on)
    LookupStarted();
  else
    LookupAnswered();
}

}  // namespace

struct HTTPSocket::Impl {
  HTTPSocket* self;
  QNetworkAccessManager* nam = new QNetworkAccessManager();
  std::vector<QNetworkReply*> replies;
  // Requests refused before they started still answer from the event loop; Cancel drops those queued
  // answers by moving to a new generation.
  int queuedFailures = 0;
  uint64_t generation = 0;
  // Cleared on destruction; queued calls check it because the manager is deleted after us.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  explicit Impl(HTTPSocket* s) : self(s) {
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  }

  ~Impl() {
    *alive = false;
    DropAll();
    // Deferred: we may be inside a reply's finished signal, and the replies are the manager's children.
    nam->deleteLater();
  }

  void DropAll() {
    for (QNetworkReply* r : replies) {
      r->disconnect();
      r->abort();
      r->deleteLater();
    }
    replies.clear();
    queuedFailures = 0;
    ++generation;
  }

  void Answer(const std::string& url, int status, const Headers& headers, const std::string& body) {
    // The handler may destroy this socket: nothing here touches it afterwards.
    if (self->PageReceived) {
      auto handler = self->PageReceived;
      GuardEvent("HTTPSocket.PageReceived", [&] { handler(url, status, headers, body); });
    }
  }

  void Finished(QNetworkReply* r, const std::string& url) {
    replies.erase(std::remove(replies.begin(), replies.end(), r), replies.end());
    r->deleteLater();
    int status = 0;
    Headers headers;
    std::string body;
    const QVariant attr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (attr.isValid() && IsHttpLevelError(r->error())) {
      status = attr.toInt();
      for (const auto& h : r->rawHeaderPairs())
        headers.emplace_back(h.first.toStdString(), h.second.toStdString());
      const QByteArray data = r->readAll();
      body.assign(data.constData(), static_cast<size_t>(data.size()));
    }
    Answer(url, status, headers, body);
  }
};

HTTPSocket::HTTPSocket(Window* owner) : owner_(owner), impl_(std::make_unique<Impl>(this)) {
  if (owner_) owner_->RegisterOwned(this);
  LiveSockets().insert(this);
}

HTTPSocket::~HTTPSocket() {
  LiveSockets().erase(this);
  if (owner_) owner_->UnregisterOwned(this);
}

void HTTPSocket::EndAll() {
  for (HTTPSocket* s : LiveSockets()) s->Cancel();
}

void HTTPSocket::OwnerClosing() {
  PageReceived = nullptr;
  Cancel();
  owner_ = nullptr;
}

void HTTPSocket::Get(const std::string& url) {
  const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  if (!IsFetchable(u)) {
    ++impl_->queuedFailures;
    const uint64_t gen = impl_->generation;
    Impl* impl = impl_.get();
    std::weak_ptr<bool> weak = impl_->alive;
    QMetaObject::invokeMethod(
        impl_->nam,
        [impl, weak, gen, url] {
          auto a = weak.lock();
          if (!a || !*a || gen != impl->generation) return;
          --impl->queuedFailures;
          impl->Answer(url, 0, {}, {});
        },
        Qt::QueuedConnection);
    return;
  }
  QNetworkRequest req(u);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  if (timeoutMs_ > 0) req.setTransferTimeout(timeoutMs_);
  QNetworkReply* r = impl_->nam->get(req);
  impl_->replies.push_back(r);
  Impl* impl = impl_.get();
  SetLookingUp(r, true);
  QObject::connect(r, &QNetworkReply::socketStartedConnecting, r, [r] { SetLookingUp(r, false); });
  QObject::connect(r, &QNetworkReply::redirected, r, [r] { SetLookingUp(r, true); });
  QObject::connect(r, &QNetworkReply::finished, r, [impl, r, url] { impl->Finished(r, url); });
}

void HTTPSocket::Cancel() { impl_->DropAll(); }

int HTTPSocket::PendingCount() const {
  return static_cast<int>(impl_->replies.size()) + impl_->queuedFailures;
}

std::string HTTPSocket::HeaderValue(const Headers& headers, const std::string& name) {
  for (const auto& [k, v] : headers) {
    if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return v;
  }
  return {};
}

}  // namespace fw
