#include "device/DeviceWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace t44::device {
namespace {

// What makes a hidraw node usable or unusable: it appears (created, or renamed into
// place), goes, or gets other access rights (udev sets them just after the kernel made
// the node).
constexpr uint32_t kNodeEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;

}  // namespace

DeviceWatch::DeviceWatch() { wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

DeviceWatch::~DeviceWatch() {
    closeWatch();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void DeviceWatch::closeWatch() {
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    inotifyFd_ = -1;
    watchId_ = -1;
}

bool DeviceWatch::watch(const HidRoots &roots, bool enabled) {
    closeWatch();
    folder_ = roots.dev;
    enabled_ = enabled;
    return setUp();
}

bool DeviceWatch::setUp() {
    if (!enabled_ || folder_.empty()) return false;
    if (inotifyFd_ < 0) inotifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotifyFd_ < 0) return false;
    watchId_ = ::inotify_add_watch(inotifyFd_, folder_.c_str(), kNodeEvents | IN_ONLYDIR);
    return watchId_ >= 0;
}

// Reads every queued event; true when one of them concerns a hidraw node or the watch
// itself (lost events, the folder gone: then anything may have changed).
bool DeviceWatch::drainChanges() {
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & (IN_Q_OVERFLOW | IN_IGNORED)) {
                changed = true;
                // The folder went away (or was unmounted): the watch is gone with it.
                if (e->mask & IN_IGNORED) watchId_ = -1;
                continue;
            }
            if (e->len > 0 && std::strncmp(e->name, "hidraw", 6) == 0) changed = true;
        }
    }
    if (watchId_ < 0) closeWatch();
    return changed;
}

DeviceWatch::Wake DeviceWatch::wait(std::chrono::milliseconds limit) {
    if (!available()) setUp();
    const bool watching = available();
    if (!watching && limit.count() < 0) limit = std::chrono::seconds(1);  // it must end
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int timeout = -1;
        if (limit.count() >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
        const int r = ::poll(fds, watching ? 2 : 1, timeout);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return Wake::TimedOut;
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] auto n = ::read(wakeFd_, &count, sizeof count);
            return Wake::Woken;
        }
        if (drainChanges()) return Wake::Changed;
        // Only other devices changed: wait on, for what is left of the limit.
        if (!available()) return Wake::Changed;
    }
}

void DeviceWatch::wake() {
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

}  // namespace t44::device
