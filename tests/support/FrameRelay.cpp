/*
 * Passes packets unchanged between a client and the virtual keyboard's command node, in both
 * directions, and counts the client's requests so a test can run an action just before a chosen
 * request reaches the keyboard. The constructor builds a keyboard directory whose command node is
 * the relay's own listening socket, then starts run() on a thread that the destructor stops. Each
 * accepted client gets its own connection to the keyboard, and the pair lives until either side
 * closes or fails.
 */
#include "support/FrameRelay.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace t44::test {
// Only the command node is relayed: sys and the event node hidraw1 are links into the keyboard's
// directory, so a client that opens hidraw1 talks to the keyboard directly.
FrameRelay::FrameRelay(const std::string &keyboardDir) : keyboardDir_(keyboardDir) {
    namespace fs = std::filesystem;
    fs::create_directory_symlink(fs::path(keyboardDir) / "sys", fs::path(dir()) / "sys");
    fs::create_directory(fs::path(dir()) / "dev");
    fs::create_symlink(fs::path(keyboardDir) / "dev/hidraw1", fs::path(dir()) / "dev/hidraw1");
    sockaddr_un addr;
    if (!socketAddress(dir() + "/dev/hidraw0", addr))
        throw std::runtime_error("relay path too long");
    // Sequenced packets keep each frame whole, so one recv gets one request and it is forwarded as
    // one packet.
    listen_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 8) != 0)
        throw std::runtime_error("relay cannot listen");
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

FrameRelay::~FrameRelay() {
    stop_ = true;
    uint64_t one = 1;
    // The eventfd write wakes the poll in run(), which otherwise waits with no timeout, so the
    // loop sees stop_ and returns before the join.
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(listen_);
    ::close(wake_);
}

void FrameRelay::before(size_t index, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    // The index counts from the requests seen so far: with 3 already forwarded, before(2, f)
    // stores 5, and f runs when the third request from now arrives, before it is sent on; a later
    // call replaces an action not yet run.
    actionAt_ = requests_ + index;
    action_ = std::move(action);
}

void FrameRelay::run() {
    struct Pair {
        int client, keyboard;
    };
    std::vector<Pair> pairs;
    auto drop = [&](size_t i) {
        ::close(pairs[i].client);
        if (pairs[i].keyboard >= 0) ::close(pairs[i].keyboard);
        pairs.erase(pairs.begin() + static_cast<long>(i));
    };
    while (!stop_) {
        std::vector<pollfd> fds = {{wake_, POLLIN, 0}, {listen_, POLLIN, 0}};
        for (const Pair &p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.keyboard, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) <= 0) continue;
        // A pair accepted here is appended after the polled ones, so the walk below, bounded by
        // fds, first looks at it after the next poll.
        if (fds[1].revents & POLLIN) {
            int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                const int keyboard = connectSocket(keyboardDir_ + "/dev/hidraw0");
                if (keyboard < 0) ::close(client);  // nothing to reach: the client sees it go
                else pairs.push_back({client, keyboard});
            }
        }
        // Walk the pairs as they stood when polled, from the back so a dropped pair
        // does not shift the ones still to be looked at.
        for (size_t i = (fds.size() - 2) / 2; i-- > 0;) {
            const pollfd &fromClient = fds[2 + 2 * i], &fromKeyboard = fds[3 + 2 * i];
            uint8_t buf[512];
            if (fromClient.revents) {
                const ssize_t n = ::recv(pairs[i].client, buf, sizeof buf, 0);
                if (n <= 0) {
                    drop(i);
                    continue;
                }
                std::function<void()> action;
                {
                    std::lock_guard lock(mutex_);
                    // The action is taken out under the lock and run outside it, so it can call
                    // before() again, and it runs once.
                    if (action_ && requests_ == actionAt_) action.swap(action_);
                }
                ++requests_;
                if (action) action();
                if (::send(pairs[i].keyboard, buf, static_cast<size_t>(n), MSG_NOSIGNAL) < 0) {
                    drop(i);
                    continue;
                }
            }
            if (fromKeyboard.revents) {
                // Non-blocking, so a wake with no data (EAGAIN) is skipped rather than stalling
                // the thread; only end of stream or another error drops the pair.
                const ssize_t n = ::recv(pairs[i].keyboard, buf, sizeof buf, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN)) {
                    drop(i);
                    continue;
                }
                if (n > 0) ::send(pairs[i].client, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
        }
    }
    // Pairs still open when the loop stops are closed here, from the back.
    for (size_t i = pairs.size(); i-- > 0;) drop(i);
}

}  // namespace t44::test
