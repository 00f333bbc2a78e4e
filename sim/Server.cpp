/*
 * Serves a Keyboard over Unix sockets arranged like a device tree under dir_. There are two
 * seqpacket device nodes in dev/, each with a sysfs entry, plus a control socket. run is the event
 * loop. It answers control lines queued by other threads through futures, sends delayed replies
 * when they fall due, and polls the wake eventfd, the listeners, the clients and the control
 * socket. Command-interface frames go to keyboard_.receive under keyboardMutex_. Their replies are
 * sent at once or queued in pending_, and a command the keyboard has made due runs after each
 * reply. start must succeed before run; plug and unplug add and remove the nodes.
 */
#include "Server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "Descriptors.h"

namespace t44::sim {
namespace fs = std::filesystem;

namespace {

// Index 0 is the command interface and index 1 the event interface, in plug, clients_ and
// sendEvent alike.
const char *kNodes[2] = {"hidraw0", "hidraw1"};

}  // namespace

Server::Server(Keyboard &keyboard, std::string dir) : keyboard_(keyboard), dir_(std::move(dir)) {
    // Non-blocking, so neither wake nor the drain in run can block; many wakes add up in the
    // counter and are cleared by one read.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// The loop thread is joined before unplug closes the sockets it polls.
Server::~Server() {
    stop();
    unplug();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool Server::start(std::string *error) {
    std::error_code ec;
    // Errors here are ignored; a missing directory shows up as a failure of listen or plug,
    // reported with errno from that failing call.
    fs::create_directories(dir_ + "/dev", ec);
    fs::create_directories(dir_ + "/sys/class/hidraw", ec);
    if (!control_.listen(dir_ + "/ctl.sock") || !plug()) {
        if (error)
            *error =
                "cannot create the keyboard's sockets in " + dir_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool Server::startThread(std::string *error) {
    // start runs on the caller's thread, so socket errors are returned before any thread exists.
    if (!start(error)) return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Server::requestStop() {
    stopping_ = true;
    wake();
}

void Server::stop() {
    requestStop();
    // The join is skipped on the loop's own thread, since a thread cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Server::wake() {
    uint64_t one = 1;
    // The result is ignored: a failed write leaves the loop waiting until something else wakes it.
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

bool Server::plug() {
    // Calling plug again while plugged does nothing.
    if (plugged_) return true;
    const std::vector<uint8_t> *descriptors[2] = {&commandReportDescriptor(),
                                                  &eventReportDescriptor()};
    for (int i = 0; i < 2; ++i) {
        // As in the kernel, the sysfs entry comes first and the device node last, whole:
        // the socket listens under a hidden name and is renamed into place, so a program
        // woken by the node's appearance finds the interface complete and accepting.
        const std::string node = dir_ + "/dev/" + kNodes[i];
        // Listening under this hidden name and then renaming makes the node appear only once it
        // already accepts connections.
        const std::string hidden = dir_ + "/dev/." + kNodes[i] + ".new";
        if (!writeSysfsEntry(dir_ + "/sys", kNodes[i], *descriptors[i], kInterfaceNames[i]))
            return false;
        listen_[i] = listenSeqpacket(hidden);
        if (listen_[i] < 0) return false;
        if (::rename(hidden.c_str(), node.c_str()) != 0) return false;
    }
    plugged_ = true;
    return true;
}

void Server::unplug() {
    if (!plugged_) return;
    for (int i = 0; i < 2; ++i) {
        // The node goes first, as the kernel removes it before the sysfs entry.
        ::unlink((dir_ + "/dev/" + kNodes[i]).c_str());
        removeSysfsEntry(dir_ + "/sys", kNodes[i]);
        if (listen_[i] >= 0) ::close(listen_[i]);
        listen_[i] = -1;
        for (int fd : clients_[i]) ::close(fd);
        clients_[i].clear();
    }
    // Queued replies are dropped because their client sockets were just closed.
    pending_.clear();
    plugged_ = false;
}

void Server::closeClient(int fd) {
    for (auto &list : clients_) list.erase(std::remove(list.begin(), list.end(), fd), list.end());
    // Queued replies for fd are dropped before it is closed, so a later socket given the same
    // number cannot receive them.
    pending_.dropFor(fd);
    ::close(fd);
}

void Server::sendEvent(uint16_t code) {
    // Report ID, then the 16-bit code low byte first, matching the Report Size 16 of
    // eventReportDescriptor. The send is non-blocking and its errors are ignored, so a client
    // whose buffer is full misses the event.
    uint8_t report[3] = {kEventReportId, static_cast<uint8_t>(code & 0xFF),
                         static_cast<uint8_t>(code >> 8)};
    for (int fd : clients_[1]) ::send(fd, report, sizeof report, MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::string Server::control(const std::string &line) {
    // While the loop runs on another thread, the line is queued and the caller blocks until the
    // loop answers. On the loop's own thread, or with no thread, it executes directly, since
    // waiting on itself would never end.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        std::future<std::string> answer;
        {
            std::lock_guard lock(requestsMutex_);
            requests_.push_back(Request{line, {}});
            answer = requests_.back().answer.get_future();
        }
        wake();
        return answer.get();
    }
    return execute(line);
}

std::string Server::execute(const std::string &line) {
    return runControlCommand(line, keyboard_, keyboardMutex_, *this);
}

void Server::runDueCommand() {
    std::optional<std::string> due;
    {
        std::lock_guard lock(keyboardMutex_);
        // The lock is released before executing because execute hands keyboardMutex_ to
        // runControlCommand.
        due = keyboard_.takeDueCommand();
    }
    if (due) execute(*due);
}

void Server::run() {
    while (!stopping_) {
        // Control requests from other threads of this process.
        {
            std::deque<Request> todo;
            {
                std::lock_guard lock(requestsMutex_);
                todo.swap(requests_);
            }
            // Queued requests are swapped out under the lock and executed outside it, so other
            // threads can queue more meanwhile.
            for (auto &r : todo) r.answer.set_value(execute(r.line));
        }
        // Replies that are due.
        pending_.sendDue([](const DelayedReplies::Reply &r) {
            ::send(r.fd, r.frame.bytes.data(), r.frame.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        });
        if (stopping_) break;

        std::vector<pollfd> fds;
        fds.push_back({wakeFd_, POLLIN, 0});
        for (int i = 0; i < 2; ++i)
            if (listen_[i] >= 0) fds.push_back({listen_[i], POLLIN, 0});
        // Layout of fds: the wake fd, then the listeners, then the clients from firstClient, then
        // the control sockets from firstControl.
        const size_t firstClient = fds.size();
        for (int fd : clients_[0]) fds.push_back({fd, POLLIN, 0});
        for (int fd : clients_[1]) fds.push_back({fd, POLLIN, 0});
        const size_t firstControl = fds.size();
        control_.addTo(fds);

        // With nothing queued the time-out is -1 and poll waits for an event. Otherwise it wakes
        // just after the earliest reply falls due.
        int r = ::poll(fds.data(), fds.size(), pending_.pollTimeoutMs());
        if (r < 0 && errno != EINTR) break;
        // A time-out goes back to the top, where sendDue sends what is now due.
        if (r <= 0) continue;

        if (fds[0].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] auto n = ::read(wakeFd_, &v, sizeof v);
        }
        for (size_t k = 1; k < firstClient; ++k) {
            if (!(fds[k].revents & POLLIN)) continue;
            int which = fds[k].fd == listen_[0] ? 0 : 1;
            int fd = ::accept4(fds[k].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) clients_[which].push_back(fd);
        }
        for (size_t k = firstClient; k < firstControl; ++k) {
            if (!fds[k].revents) continue;
            const int fd = fds[k].fd;
            const bool isCommand =
                std::find(clients_[0].begin(), clients_[0].end(), fd) != clients_[0].end();
            const bool isEvent =
                std::find(clients_[1].begin(), clients_[1].end(), fd) != clients_[1].end();
            if (!isCommand && !isEvent) continue;  // closed by an unplug above
            uint8_t buf[512];
            // A seqpacket recv reads one message; any part beyond 512 bytes is cut off.
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                closeClient(fd);
                continue;
            }
            if (isCommand) {
                std::optional<device::ReportFrame> reply;
                int late = 0;
                {
                    std::lock_guard lock(keyboardMutex_);
                    reply = keyboard_.receive(buf, static_cast<size_t>(n));
                    // replyDelay is asked only when there is a reply, so a one-off late delay is
                    // not used up by a dropped request.
                    if (reply) late = keyboard_.replyDelay(delayMs_);
                }
                if (!reply) continue;
                if (late > 0) pending_.add(late, {fd, *reply});
                else
                    ::send(fd, reply->bytes.data(), reply->bytes.size(),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
                // The due command runs after the reply is sent or queued, so an unplug set by
                // runAfter follows the nth reply.
                runDueCommand();
            }
            // The event interface is read-only: whatever a host sends there is ignored.
        }
        // Control commands last: an unplug closes the clients polled above.
        std::vector<pollfd> controlFds(fds.begin() + static_cast<std::ptrdiff_t>(firstControl),
                                       fds.end());
        // Control comes last because an unplug closes client fds that the loop above still uses.
        control_.service(controlFds, [this](const std::string &line) { return execute(line); });
    }
    // Answer control requests still waiting so no caller blocks forever.
    std::lock_guard lock(requestsMutex_);
    // Requests that arrived after the last pass get an error answer rather than leaving their
    // callers blocked.
    for (auto &r : requests_) r.answer.set_value("error: stopped");
    requests_.clear();
}

}  // namespace t44::sim
