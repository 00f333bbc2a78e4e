/*
 * Serves the running instance's end of the single-instance channel. A notifier on the listening
 * descriptor triggers acceptClients, and each accepted client gets its own notifier in clients_
 * plus a timeout. readClient turns one message into an answer and an OPEN or KILL for the window.
 * dropClient is the single path that disposes of a client's notifier and descriptor.
 */
#include "shell/qt/InstanceServer.h"

#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include "base/EventLog.h"
#include "shell/Instance.h"

namespace t44::shell::qt {
namespace {
// A connection that sends nothing is dropped after this long.
constexpr int kClientTimeoutMs = 5000;
}  // namespace

InstanceServer::InstanceServer(int listenFd, MainWindowMessages &window, QObject *parent)
    : QObject(parent), window_(window), listenFd_(listenFd) {
    // A negative descriptor, as when the lock's listen failed, leaves the server idle.
    if (listenFd_ < 0) return;
    listenNotifier_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(listenNotifier_, &QSocketNotifier::activated, this, [this] { acceptClients(); });
}

InstanceServer::~InstanceServer() {
    stopListening();
    while (!clients_.empty()) dropClient(clients_.begin()->first);
}

void InstanceServer::stopListening() {
    if (listenNotifier_) {
        listenNotifier_->setEnabled(false);
        // Disabling first stops further activations before the deferred deletion; the listening
        // descriptor itself is not closed here.
        listenNotifier_->deleteLater();
    }
    listenNotifier_ = nullptr;
    listenFd_ = -1;
}

void InstanceServer::acceptClients() {
    for (;;) {
        AcceptedClient c = acceptInstanceClient(listenFd_);
        if (c.refused) {
            base::logEvent("instance: refused a message from user " + std::to_string(c.uid) +
                           " (process " + std::to_string(c.pid) + ")");
            continue;
        }
        // Refused peers are logged and skipped; a negative fd without refusal ends the loop, so
        // all pending connections are taken in one activation.
        if (c.fd < 0) return;
        auto *n = new QSocketNotifier(c.fd, QSocketNotifier::Read, this);
        clients_[c.fd] = n;
        const int fd = c.fd;
        connect(n, &QSocketNotifier::activated, this, [this, fd] { readClient(fd); });
        QTimer::singleShot(kClientTimeoutMs, this, [this, fd, n] {
            auto it = clients_.find(fd);
            // Comparing the notifier guards against a reused fd: if this client was dropped and a
            // new one got the same number, the old timer leaves the new client alone.
            if (it != clients_.end() && it->second == n) dropClient(fd);
        });
    }
}

void InstanceServer::dropClient(int fd) {
    auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    // Often called from the notifier's own signal: it goes once that has returned.
    it->second->setEnabled(false);
    it->second->deleteLater();
    clients_.erase(it);
    ::close(fd);
}

void InstanceServer::readClient(int fd) {
    bool closed = false;
    auto m = readInstanceMessage(fd, &closed);
    // No complete message and no close means more bytes are still awaited.
    if (!m) {
        if (closed) dropClient(fd);
        return;
    }
    const auto request = requestOf(*m);
    if (request == InstanceRequest::Open) {
        base::logEvent("instance: OPEN received");
        answerInstance(fd, true);
        dropClient(fd);
        // The window is shown on a later turn of the event loop, after this client is already
        // gone.
        QTimer::singleShot(0, this, [this] { window_.showWindow(); });
    } else if (request == InstanceRequest::Kill) {
        base::logEvent("instance: KILL received");
        // Answered only after the exit gave the instance lock up.
        window_.orderlyExit();
        answerInstance(fd, true);
        dropClient(fd);
    } else {
        base::logEvent("instance: ignored message " + std::to_string(m->message) + " tag " +
                       std::to_string(m->tag));
        answerInstance(fd, false);
        dropClient(fd);
    }
}

}  // namespace t44::shell::qt
