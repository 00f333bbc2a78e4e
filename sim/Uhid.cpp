/*
 * Presents the keyboard to the kernel as two real HID devices through /dev/uhid. Interface 0 takes
 * commands and interface 1 sends events, each on its own descriptor. run() polls a wake eventfd,
 * the open device descriptors and the control sockets. Output reports from interface 0 go to
 * keyboard_.receive under keyboardMutex_, and each reply goes back as a UHID_INPUT2 event, either
 * at once or later through pending_. start() must succeed before run(). requestStop() may come
 * from a signal handler and ends the loop at its next pass.
 */
#include "Uhid.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "Descriptors.h"

namespace t44::sim {
namespace {

// Goes into create2.bus, so the devices appear as USB devices to the host.
constexpr uint16_t kBusUsb = 0x03;  // BUS_USB of linux/input.h
constexpr uint32_t kDeviceVersion = 0x0100;

// Indexed like fds_: entry 0 for the command interface, entry 1 for the event interface.
const char *const kPhys[2] = {"halvex-t44-sim/input0", "halvex-t44-sim/input1"};

// Index 0 gives the command descriptor; any other value gives the event descriptor.
const std::vector<uint8_t> &descriptorOf(int which) {
    return which == 0 ? commandReportDescriptor() : eventReportDescriptor();
}

// One whole event per write, as the uhid device expects.
bool writeEvent(int fd, const uhid_event &ev) {
    // Only EINTR is retried. A short write is turned into EIO so that callers which report
    // strerror(errno) have a reason to show.
    for (;;) {
        ssize_t n = ::write(fd, &ev, sizeof ev);
        if (n == static_cast<ssize_t>(sizeof ev)) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n >= 0) errno = EIO;
        return false;
    }
}

int openUhid() { return ::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK); }

}  // namespace

// A null opener falls back to opening /dev/uhid; any other opener is used as given and must return
// a descriptor or a negative value with errno set.
UhidServer::UhidServer(Keyboard &keyboard, std::string controlDir, DeviceOpener openDevice)
    : keyboard_(keyboard),
      controlDir_(std::move(controlDir)),
      openDevice_(openDevice ? std::move(openDevice) : DeviceOpener(openUhid)) {
    // Should eventfd fail, wakeFd_ stays negative; poll ignores a negative descriptor.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// unplug() destroys both devices and drops the queued replies before the wake descriptor goes
// away.
UhidServer::~UhidServer() {
    unplug();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

// An empty controlDir_ skips the control socket entirely. A failure of create_directories is
// ignored and shows up as a listen failure instead.
bool UhidServer::start(std::string *error) {
    if (!controlDir_.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(controlDir_, ec);
        if (!control_.listen(controlDir_ + "/ctl.sock")) {
            if (error)
                *error = "cannot create the control socket in " + controlDir_ + ": " +
                         std::strerror(errno);
            return false;
        }
    }
    return plugIn(error);
}

// Opens one /dev/uhid descriptor for each interface. fds_[which] is set only once the kernel has
// accepted the create event; on failure the descriptor is closed again.
bool UhidServer::create(int which, std::string *error) {
    int fd = openDevice_();
    if (fd < 0) {
        if (error)
            *error = std::string("cannot open /dev/uhid: ") + std::strerror(errno) +
                     " (is the uhid module loaded, and may this user open it?)";
        return false;
    }
    const std::vector<uint8_t> &descriptor = descriptorOf(which);
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    // The event is zeroed and at most size-1 bytes are copied, so the name and phys strings always
    // stay terminated.
    std::strncpy(reinterpret_cast<char *>(ev.u.create2.name), kInterfaceNames[which],
                 sizeof ev.u.create2.name - 1);
    std::strncpy(reinterpret_cast<char *>(ev.u.create2.phys), kPhys[which],
                 sizeof ev.u.create2.phys - 1);
    // rd_size states how many bytes of rd_data, copied just below, are the report descriptor.
    ev.u.create2.rd_size = static_cast<uint16_t>(descriptor.size());
    ev.u.create2.bus = kBusUsb;
    ev.u.create2.vendor = device::kVendorId;
    ev.u.create2.product = device::kProductId;
    ev.u.create2.version = kDeviceVersion;
    ev.u.create2.country = 0;
    std::memcpy(ev.u.create2.rd_data, descriptor.data(), descriptor.size());
    if (!writeEvent(fd, ev)) {
        if (error)
            *error =
                std::string("the kernel refused to create the HID device: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    fds_[which] = fd;
    return true;
}

// Does nothing for an interface that is not open, so unplug() can run any number of times.
void UhidServer::destroy(int which) {
    if (fds_[which] < 0) return;
    uhid_event ev{};
    ev.type = UHID_DESTROY;
    // Closing the device destroys it as well; the explicit event makes the removal
    // complete before the caller answers "ok".
    writeEvent(fds_[which], ev);
    ::close(fds_[which]);
    fds_[which] = -1;
}

bool UhidServer::plug() { return plugIn(nullptr); }

// Already plugged counts as success. If the second create fails, unplug() destroys the first
// device, so the two interfaces exist together or not at all.
bool UhidServer::plugIn(std::string *error) {
    if (plugged_) return true;
    for (int i = 0; i < 2; ++i) {
        if (!create(i, error)) {
            unplug();
            return false;
        }
    }
    plugged_ = true;
    return true;
}

// Replies queued for the removed devices are dropped along with them.
void UhidServer::unplug() {
    destroy(0);
    destroy(1);
    pending_.clear();
    plugged_ = false;
}

// Returns false when the interface is not open or the report exceeds UHID_DATA_MAX.
bool UhidServer::sendInput(int which, const uint8_t *report, size_t length) {
    if (fds_[which] < 0 || length > UHID_DATA_MAX) return false;
    uhid_event ev{};
    ev.type = UHID_INPUT2;
    ev.u.input2.size = static_cast<uint16_t>(length);
    std::memcpy(ev.u.input2.data, report, length);
    // Fails (EINVAL) while the kernel has not started the device yet; like a report a
    // real keyboard sends before the host listens, it is lost.
    return writeEvent(fds_[which], ev);
}

// Builds three bytes: the report id, then the code low byte first. For example, code 0x00E2
// becomes {kEventReportId, 0xE2, 0x00}.
void UhidServer::sendEvent(uint16_t code) {
    const uint8_t report[3] = {kEventReportId, static_cast<uint8_t>(code & 0xFF),
                               static_cast<uint8_t>(code >> 8)};
    sendInput(1, report, sizeof report);
}

// Passes the keyboard mutex and this object as ControlTarget, so commands such as plug, unplug and
// delay land in the overrides here.
std::string UhidServer::execute(const std::string &line) {
    return runControlCommand(line, keyboard_, keyboardMutex_, *this);
}

// Only an atomic store and an eventfd write, which is why a signal handler may call it.
void UhidServer::requestStop() {
    stopping_ = true;
    wake();
}

// Adding 1 to the eventfd counter makes poll in run() return. A failed write is ignored.
void UhidServer::wake() {
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

// Reads until the nonblocking descriptor reports EAGAIN. It returns false on end of file, on any
// other error, or when a read is too short to hold the type; run() then closes that interface.
bool UhidServer::serviceDevice(int which) {
    for (;;) {
        uhid_event ev{};
        ssize_t n = ::read(fds_[which], &ev, sizeof ev);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        if (n < static_cast<ssize_t>(sizeof ev.type)) return false;
        switch (ev.type) {
        case UHID_OUTPUT: {
            // An output report as the host wrote it to the hidraw node: byte 0 is the
            // report id, 4 for the command reports.
            const size_t size = std::min<size_t>(ev.u.output.size, UHID_DATA_MAX);
            if (which != 0 || ev.u.output.rtype != UHID_OUTPUT_REPORT)
                break;  // the event interface takes nothing
            std::optional<device::ReportFrame> reply;
            int late = 0;
            {
                std::lock_guard lock(keyboardMutex_);
                reply = keyboard_.receive(ev.u.output.data, size);
                // replyDelay is asked only when there is a reply, with delayMs_, the delay set by
                // the "delay" command, passed to it.
                if (reply) late = keyboard_.replyDelay(delayMs_);
            }
            if (!reply) break;
            // A positive delay queues the frame with the command descriptor; run() sends it once
            // it is due.
            if (late > 0) pending_.add(late, {fds_[0], *reply});
            else sendInput(0, reply->bytes.data(), reply->bytes.size());
            break;
        }
        case UHID_GET_REPORT: {
            // The keyboard has no feature or readable reports: the request fails at
            // once instead of waiting for the kernel's time-out.
            uhid_event answer{};
            answer.type = UHID_GET_REPORT_REPLY;
            // The reply carries the request's id, which the kernel uses to match it to the waiting
            // request.
            answer.u.get_report_reply.id = ev.u.get_report.id;
            answer.u.get_report_reply.err = EIO;
            writeEvent(fds_[which], answer);
            break;
        }
        case UHID_SET_REPORT: {
            uhid_event answer{};
            answer.type = UHID_SET_REPORT_REPLY;
            answer.u.set_report_reply.id = ev.u.set_report.id;
            answer.u.set_report_reply.err = EIO;
            writeEvent(fds_[which], answer);
            break;
        }
        default:  // UHID_START, UHID_STOP, UHID_OPEN, UHID_CLOSE: nothing to do
            break;
        }
    }
}

// Every pass first sends the due delayed replies. It then rebuilds the poll set, because unplug,
// plug or a failing device can change fds_ between passes.
void UhidServer::run() {
    while (!stopping_) {
        pending_.sendDue([this](const DelayedReplies::Reply &r) {
            sendInput(0, r.frame.bytes.data(), r.frame.bytes.size());
        });

        std::vector<pollfd> fds;
        fds.push_back({wakeFd_, POLLIN, 0});
        // Maps each interface to its index in fds, or -1 when it is not open.
        int polled[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            if (fds_[i] < 0) continue;
            polled[i] = static_cast<int>(fds.size());
            fds.push_back({fds_[i], POLLIN, 0});
        }
        // The control socket's entries go last; firstControl marks where they begin, so only those
        // are later handed back to control_.service.
        const size_t firstControl = fds.size();
        control_.addTo(fds);

        // The timeout from pending_ wakes the loop when the next delayed reply is due.
        int r = ::poll(fds.data(), fds.size(), pending_.pollTimeoutMs());
        // Any poll error other than EINTR ends run(). A time-out or an interruption goes back to
        // the top, where due replies are sent and stopping_ is checked.
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;

        // Draining the counter stops the eventfd from keeping poll awake. The stop itself is seen
        // at the loop head.
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] auto n = ::read(wakeFd_, &v, sizeof v);
        }
        for (int i = 0; i < 2; ++i) {
            // Any revents, POLLHUP and POLLERR included, leads into serviceDevice, which tells a
            // failure apart from data.
            if (polled[i] < 0 || !fds[static_cast<size_t>(polled[i])].revents) continue;
            if (!serviceDevice(i)) {
                // The uhid device failed under us: treat it as pulled out.
                ::close(fds_[i]);
                fds_[i] = -1;
            }
        }
        // A command stored by "after" runs once the devices' events are handled.
        std::optional<std::string> due;
        {
            std::lock_guard lock(keyboardMutex_);
            // The lock is released before execute, which is given the same mutex to guard the
            // keyboard itself.
            due = keyboard_.takeDueCommand();
        }
        if (due) execute(*due);
        // Copies only the control entries, in the order control_.addTo appended them.
        std::vector<pollfd> controlFds(fds.begin() + static_cast<std::ptrdiff_t>(firstControl),
                                       fds.end());
        control_.service(controlFds, [this](const std::string &line) { return execute(line); });
    }
}

}  // namespace t44::sim
