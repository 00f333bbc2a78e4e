/*
 * Finds and talks to hidraw devices through sysfs and dev roots that may point at a virtual tree,
 * where a node may be a character device or a Unix seqpacket socket. enumerate lists the nodes,
 * sorted by number, as "node?vid_xxxx&pid_xxxx" paths that nextPath hands out. open reads a node's
 * uevent and report descriptor for its attributes and capabilities, and builds the input items
 * that parseInputReport fills. Transfers run outside the mutex but are counted in active_; close
 * signals an eventfd and waits for that count to reach zero before closing the descriptor.
 */
#include "device/DeviceLink.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace t44::device {
namespace {

// open refuses a path whose length plus one exceeds this: a 259-character path passes, a
// 260-character one fails.
constexpr size_t kMaxPath = 260;  // including the terminator

std::mutex gRootsMutex;
// Filled on the first defaultHidRoots call unless setDefaultHidRoots ran first, so later changes
// to the environment are not seen.
std::optional<HidRoots> gDefaultRoots;

// Reads at most `limit` bytes and silently drops the rest. It returns nullopt only when the file
// cannot be opened, and an empty string for an empty file.
std::optional<std::string> readSmallFile(const std::string &path, size_t limit = 65536) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data;
    data.resize(limit);
    in.read(data.data(), static_cast<std::streamsize>(limit));
    data.resize(static_cast<size_t>(in.gcount()));
    return data;
}

// The node number of "hidrawN", or -1 for any other name.
long nodeNumber(const char *name) {
    // A digit must follow "hidraw" and strtol must consume the rest. So "hidraw12" gives 12, while
    // "hidraw1a" and "hidraw" give -1.
    if (std::strncmp(name, "hidraw", 6) != 0 || !std::isdigit(static_cast<unsigned char>(name[6])))
        return -1;
    char *end = nullptr;
    long n = std::strtol(name + 6, &end, 10);
    return *end == '\0' ? n : -1;
}

// HID_ID=0003:00000C45:00005004 in a HID device's uevent.
bool parseHidId(const std::string &uevent, HidAttributes &out) {
    std::istringstream lines(uevent);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first HID_ID line counts; if it is malformed the result is false without
        // looking further. The bus is parsed but dropped, and vendor and product are cut to 16
        // bits.
        if (line.rfind("HID_ID=", 0) != 0) continue;
        unsigned bus = 0, vendor = 0, product = 0;
        if (std::sscanf(line.c_str() + 7, "%x:%x:%x", &bus, &vendor, &product) != 3) return false;
        out.VendorID = static_cast<uint16_t>(vendor);
        out.ProductID = static_cast<uint16_t>(product);
        return true;
    }
    return false;
}

std::string sysfsDeviceDir(const HidRoots &roots, const std::string &node) {
    return roots.sysfs + "/class/hidraw/" + node + "/device";
}

// Drops the "?vid_..&pid_.." suffix added by enumerate, so filesystem calls see the bare node
// path.
std::string stripQuery(const std::string &path) {
    auto q = path.find('?');
    return q == std::string::npos ? path : path.substr(0, q);
}

// Reads `bitSize` bits at `bitOffset` of the report's data (after the id byte).
bool extractBits(const uint8_t *data, size_t dataLen, uint32_t bitOffset, uint32_t bitSize,
                 uint32_t &out) {
    // Bits are taken least significant first. Example: offset 4, size 8 over bytes {0xA0, 0x0B}
    // takes the high nibble of the first byte and the low nibble of the second, giving 0xBA.
    if (bitSize == 0 || bitSize > 32) return false;
    // The bound is checked in 64 bits so that offset plus size cannot wrap.
    if (uint64_t(bitOffset) + bitSize > uint64_t(dataLen) * 8) return false;
    uint64_t v = 0;
    for (uint32_t b = 0; b < bitSize; ++b) {
        uint32_t bit = bitOffset + b;
        if (data[bit / 8] & (1u << (bit % 8))) v |= uint64_t(1) << b;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

int32_t toLogical(uint32_t raw, uint32_t bitSize, int32_t logicalMin) {
    // Sign-extends only for fields with a negative logical minimum whose top bit is set. Example:
    // 8-bit 0xFF with minimum -127 gives -1; 32-bit fields are cast as they are.
    if (logicalMin < 0 && bitSize < 32 && (raw & (1u << (bitSize - 1))))
        return static_cast<int32_t>(raw | ~((1u << bitSize) - 1));
    return static_cast<int32_t>(raw);
}

}  // namespace

HidRoots HidRoots::fromEnvironment() {
    const char *dir = std::getenv("HALVEX_T44_VIRTUAL");
    // A non-empty virtual-tree variable redirects both roots; otherwise default-constructed roots
    // are used.
    if (dir && *dir) return virtualDir(dir);
    return HidRoots{};
}

HidRoots HidRoots::virtualDir(const std::string &dir) {
    // Example: "/tmp/v" gives sysfs "/tmp/v/sys" and dev "/tmp/v/dev".
    return HidRoots{dir + "/sys", dir + "/dev"};
}

void setDefaultHidRoots(const HidRoots &roots) {
    std::lock_guard lock(gRootsMutex);
    gDefaultRoots = roots;
}

HidRoots defaultHidRoots() {
    std::lock_guard lock(gRootsMutex);
    if (!gDefaultRoots) gDefaultRoots = HidRoots::fromEnvironment();
    return *gDefaultRoots;
}

DeviceLink::DeviceLink() : DeviceLink(defaultHidRoots()) {}

DeviceLink::DeviceLink(HidRoots roots) : roots_(std::move(roots)) {
    // Non-blocking, so the drain loops in open and closeLocked stop at EAGAIN. If creation fails
    // the descriptor is -1 and the destructor skips closing it.
    abortFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

DeviceLink::~DeviceLink() {
    // Closed before the eventfd, because closeLocked writes to and drains it.
    close();
    if (abortFd_ >= 0) ::close(abortFd_);
}

void DeviceLink::setRoots(const HidRoots &roots) {
    // The open device and the listed paths both came from the old roots, so both are dropped.
    close();
    freePaths();
    roots_ = roots;
}

// Example: "/dev/hidraw3?vid_1a2b&pid_00ff" gives "hidraw3", which names the node's sysfs entry.
std::string DeviceLink::nodeName(const std::string &path) {
    std::string p = stripQuery(path);
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool DeviceLink::enumerate() {
    // Each call rebuilds the list and restarts nextPath from the first entry.
    paths_.clear();
    pathCursor_ = 0;
    std::string classDir = roots_.sysfs + "/class/hidraw";
    DIR *dir = ::opendir(classDir.c_str());
    // Other open errors, such as a denied permission, return false, and findKeyboardInterface
    // reports that as an enumeration failure.
    if (!dir) {
        // No hidraw class at all (no HID devices, or the virtual keyboard is not
        // running): an empty list, not a failure.
        return errno == ENOENT || errno == ENOTDIR;
    }
    std::vector<std::pair<long, std::string>> nodes;
    while (dirent *e = ::readdir(dir)) {
        long n = nodeNumber(e->d_name);
        if (n >= 0) nodes.emplace_back(n, e->d_name);
    }
    ::closedir(dir);
    // Sorts by node number so hidraw2 comes before hidraw10, whatever order readdir gave.
    std::sort(nodes.begin(), nodes.end());
    for (auto &[n, name] : nodes) {
        HidAttributes attrs;
        auto uevent = readSmallFile(sysfsDeviceDir(roots_, name) + "/uevent");
        // A node that went away while we listed it is skipped, like an interface
        // whose entry could not be read.
        if (!uevent || !parseHidId(*uevent, attrs)) continue;
        char ids[32];
        // Example: hidraw3 with ids 0x1A2B/0x00FF gives "<dev>/hidraw3?vid_1a2b&pid_00ff";
        // hexAfterTag reads these ids back.
        std::snprintf(ids, sizeof ids, "?vid_%04x&pid_%04x", attrs.VendorID, attrs.ProductID);
        paths_.push_back(roots_.dev + "/" + name + ids);
    }
    return true;
}

std::optional<std::string> DeviceLink::nextPath() {
    // Iteration is one pass; after the last entry it keeps returning nullopt until the next
    // enumerate.
    if (pathCursor_ >= paths_.size()) return std::nullopt;
    return paths_[pathCursor_++];
}

void DeviceLink::freePaths() {
    paths_.clear();
    // Releases the list's memory as well as its contents.
    paths_.shrink_to_fit();
    pathCursor_ = 0;
}

bool DeviceLink::isOpen() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

bool DeviceLink::open(const std::string &path, bool wantRead, bool wantWrite, bool overlapped,
                      bool shareReadOnly) {
    // Any device already open is closed first, and the flags are stored even if the open then
    // fails; fd_ stays -1 on every failure path.
    std::unique_lock lock(mutex_);
    closeLocked(lock);
    wantRead_ = wantRead;
    wantWrite_ = wantWrite;
    overlapped_ = overlapped;
    shareReadOnly_ = shareReadOnly;
    if (path.size() + 1 > kMaxPath) return false;
    devicePath_ = path;

    std::string node = stripQuery(path);
    std::string name = nodeName(path);
    struct stat st {};
    // stat chooses the transport: a socket node is connected to, and anything else is opened as a
    // file.
    if (::stat(node.c_str(), &st) != 0) return false;

    int fd = -1;
    bool isSocket = S_ISSOCK(st.st_mode);
    if (isSocket) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // sun_path must hold the path and its terminator.
        if (node.size() >= sizeof addr.sun_path) return false;
        std::memcpy(addr.sun_path, node.c_str(), node.size() + 1);
        // Seqpacket keeps message boundaries, so one recv returns one whole report. Non-blocking,
        // because transfer does its waiting in poll.
        fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return false;
        }
    } else {
        // Read plus write gives O_RDWR and write alone O_WRONLY; read alone, or neither, gives
        // O_RDONLY.
        int access = wantRead && wantWrite ? O_RDWR : wantWrite ? O_WRONLY : O_RDONLY;
        fd = ::open(node.c_str(), access | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
    }

    // Attributes and capabilities come from the node's sysfs entry, for both transports.
    HidAttributes attrs;
    auto uevent = readSmallFile(sysfsDeviceDir(roots_, name) + "/uevent");
    // The report descriptor is read up to 4096 bytes.
    auto descriptor = readSmallFile(sysfsDeviceDir(roots_, name) + "/report_descriptor", 4096);
    std::optional<HidCollectionInfo> info;
    if (descriptor) {
        info = parseReportDescriptor(
            std::span(reinterpret_cast<const uint8_t *>(descriptor->data()), descriptor->size()));
    }
    // Without a usable uevent or a parsable descriptor the descriptor is closed and the link stays
    // closed.
    if (!uevent || !parseHidId(*uevent, attrs) || !info) {
        ::close(fd);
        return false;
    }
    attributes_ = attrs;
    caps_ = HidCaps{info->usage, info->usagePage, info->inputReportByteLength,
                    info->outputReportByteLength, info->featureReportByteLength};

    // The input side: one item per button field, then one per value usage.
    inputReport_.assign(caps_.InputReportByteLength, 0);
    // Button counts are summed per usage page, so each button item has room for every button of
    // its page. Example: button fields of 8 and 4 on one page give each item 12 slots.
    std::map<uint16_t, uint32_t> buttonsPerPage;
    for (const HidField &f : info->inputs)
        if (f.isButton()) buttonsPerPage[f.usagePage] += f.count;
    for (const HidField &f : info->inputs) {
        if (!f.isButton()) continue;
        HidItem item;
        item.isButton = true;
        item.usagePage = f.usagePage;
        item.reportId = f.reportId;
        item.usageMin = f.usageMin;
        item.usageMax = f.usageMax;
        item.maxUsages = buttonsPerPage[f.usagePage];
        // The usage slots start zeroed, and parseInputReport rewrites them on every report for
        // this id.
        item.usages.assign(item.maxUsages, 0);
        item.field = f;
        inputItems_.push_back(std::move(item));
    }
    for (const HidField &f : info->inputs) {
        if (f.isButton()) continue;
        auto addValue = [&](uint16_t usage, uint32_t index) {
            HidItem item;
            item.usagePage = f.usagePage;
            item.reportId = f.reportId;
            item.usage = usage;
            item.field = f;
            item.fieldIndex = index;
            inputItems_.push_back(std::move(item));
        };
        if (f.isRange) {
            uint32_t n = 0;
            // Range fields get one item per usage until the count is used up. Example: usages
            // 0x30..0x32 with count 2 give items for 0x30 and 0x31 at indexes 0 and 1.
            for (uint32_t u = f.usageMin; u <= f.usageMax && n < f.count; ++u, ++n)
                addValue(static_cast<uint16_t>(u), n);
        } else {
            // One item per listed usage; a field with no usage still gives one item.
            const size_t n = std::max<size_t>(1, std::min<size_t>(f.count, f.usages.size()));
            for (size_t k = 0; k < n; ++k)
                addValue(k < f.usages.size() ? f.usages[k] : 0, static_cast<uint32_t>(k));
        }
    }

    // Forget an abort signalled for the previous device.
    uint64_t drained;
    // A leftover count would make the first poll see the eventfd readable and end that transfer at
    // once.
    while (::read(abortFd_, &drained, sizeof drained) > 0) {
    }
    // fd_ is set last, so transfers only see an open link once its caps and items are built.
    fd_ = fd;
    isSocket_ = isSocket;
    return true;
}

void DeviceLink::closeLocked(std::unique_lock<std::mutex> &lock) {
    if (fd_ < 0) return;
    // From here on new transfers are refused, while the ones already running are awaited.
    closing_ = true;
    if (active_ > 0) {
        // Wake every waiting transfer and wait until none touches the descriptor.
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(abortFd_, &one, sizeof one);
        // wait releases the mutex, which lets each transfer take it to decrement active_.
        idle_.wait(lock, [this] { return active_ == 0; });
    }
    uint64_t drained;
    // Drains the wake-up so it cannot cut short transfers on the next device opened.
    while (::read(abortFd_, &drained, sizeof drained) > 0) {
    }
    ::close(fd_);
    fd_ = -1;
    closing_ = false;
    inputReport_.clear();
    inputItems_.clear();
}

bool DeviceLink::close() {
    std::unique_lock lock(mutex_);
    // Returns false when nothing was open.
    if (fd_ < 0) return false;
    closeLocked(lock);
    return true;
}

bool DeviceLink::devicePresent() const {
    std::string node;
    {
        std::lock_guard lock(mutex_);
        node = stripQuery(devicePath_);
        // A keyboard pulled out and plugged in again between two checks comes back under
        // a node of the same name, but an open link still belongs to the device that
        // went away, and its descriptor says so: a hidraw node of a removed device, like
        // a socket whose peer left, polls as hung up.
        if (fd_ >= 0) {
            // Zero requested events still report POLLERR, POLLHUP and POLLNVAL in revents.
            pollfd p{fd_, 0, 0};
            if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
        }
    }
    struct stat st {};
    // Otherwise presence comes down to whether the node path exists; a link never opened has an
    // empty path and gives false.
    return !node.empty() && ::stat(node.c_str(), &st) == 0;
}

bool DeviceLink::read(uint8_t *buffer, size_t length, size_t *transferred, int timeoutMs) {
    return transfer(true, buffer, length, transferred, timeoutMs);
}

bool DeviceLink::write(const uint8_t *buffer, size_t length, size_t *transferred, int timeoutMs) {
    // transfer only reads from the buffer when writing, so removing const does not change it.
    return transfer(false, const_cast<uint8_t *>(buffer), length, transferred, timeoutMs);
}

bool DeviceLink::transfer(bool isRead, uint8_t *buffer, size_t length, size_t *transferred,
                          int timeoutMs) {
    if (transferred) *transferred = 0;
    int fd;
    bool isSocket;
    {
        std::lock_guard lock(mutex_);
        // Also refused: a transfer in a direction the link was not opened for.
        if (fd_ < 0 || closing_ || !buffer || length == 0) return false;
        if (isRead ? !wantRead_ : !wantWrite_) return false;
        fd = fd_;
        isSocket = isSocket_;
        // Counted under the lock, so closeLocked waits for this transfer before closing fd.
        ++active_;
    }

    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so a retry after EINTR or EAGAIN does not extend the total wait.
    // A negative timeout waits without limit, because wait stays -1.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    ssize_t n = -1;
    // A write is tried at once: the device almost always takes it, and a poll first
    // would cost a system call per report. A read waits in poll, where close() can
    // cut it short.
    bool ready = !isRead;
    for (;;) {
        if (ready) {
            if (isRead) n = isSocket ? ::recv(fd, buffer, length, 0) : ::read(fd, buffer, length);
            else
                n = isSocket ? ::send(fd, buffer, length, MSG_NOSIGNAL)
                             : ::write(fd, buffer, length);
            // A busy device or an interrupted call falls through to poll, and for a write this is
            // the only place it waits.
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                ready = false;
                continue;
            }
            // A socket whose peer went away reads as 0 bytes: the device is gone.
            if (n == 0) n = -1;
            break;
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Once the deadline has passed this becomes 0, so poll returns 0 and the loop ends.
            wait = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        pollfd fds[2] = {{fd, static_cast<short>(isRead ? POLLIN : POLLOUT), 0},
                         {abortFd_, POLLIN, 0}};
        int r = ::poll(fds, 2, wait);
        if (r < 0 && errno == EINTR) continue;
        // On a time-out n is still -1, so the call returns false with transferred left at 0.
        if (r <= 0) break;  // time-out or poll failure
        // Checked before the device's readiness, so a close wins even when data is waiting.
        if (fds[1].revents & POLLIN) break;  // closed from another thread
        if (fds[0].revents & (isRead ? POLLIN : POLLOUT)) {
            ready = true;
            continue;
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;  // unplugged
    }

    {
        std::lock_guard lock(mutex_);
        // The last transfer to leave wakes closeLocked.
        if (--active_ == 0) idle_.notify_all();
    }
    // A short transfer still counts as success and reports the bytes actually moved.
    if (n <= 0) return false;
    if (transferred) *transferred = static_cast<size_t>(n);
    return true;
}

bool DeviceLink::parseInputReport(size_t length) {
    // The report is taken from inputReport_, whose first byte is the report id. The length is
    // clamped to that buffer, and a zero length succeeds without touching any item.
    if (inputReport_.empty()) return false;
    length = std::min(length, inputReport_.size());
    if (length == 0) return true;
    const uint8_t id = inputReport_[0];
    const uint8_t *data = inputReport_.data() + 1;
    // Example: a 9-byte report leaves 8 data bytes, or 64 bits, for the fields.
    const size_t dataLen = length - 1;
    for (HidItem &item : inputItems_) {
        // Items for other report ids keep their earlier values.
        if (item.reportId != id) continue;
        const HidField &f = item.field;
        if (item.isButton) {
            std::vector<uint16_t> on;
            for (uint32_t k = 0; k < f.count; ++k) {
                uint32_t raw = 0;
                // An element past the report's end stops the scan, but the usages found so far are
                // still stored.
                if (!extractBits(data, dataLen, f.bitOffset + k * f.bitSize, f.bitSize, raw)) break;
                uint32_t usage = 0;
                if (f.isArray) {
                    int32_t v = toLogical(raw, f.bitSize, f.logicalMin);
                    // Example: logical range 1..101 with raw 5 gives index 4, which is usageMin +
                    // 4 for a range field; a raw 0 is skipped.
                    if (v < f.logicalMin || v > f.logicalMax) continue;  // the null value
                    uint32_t index = static_cast<uint32_t>(v - f.logicalMin);
                    if (f.isRange) usage = f.usageMin + index;
                    else if (index < f.usages.size()) usage = f.usages[index];
                } else if (raw) {
                    // In a bitmap field, set bit k names usageMin + k, or the k-th listed usage,
                    // or the last listed usage when k runs past the list.
                    usage = f.isRange ? f.usageMin + k
                                      : (k < f.usages.size() ? f.usages[k]
                                         : f.usages.empty()  ? 0
                                                             : f.usages.back());
                }
                if (usage != 0) on.push_back(static_cast<uint16_t>(usage));
            }
            // Keep the usages inside the item's range, packed to the front, then a 0.
            std::fill(item.usages.begin(), item.usages.end(), 0);
            size_t out = 0;
            // Example: found usages {4, 7, 200}, item range 1..100 and 4 slots give {4, 7, 0, 0}.
            for (uint16_t u : on)
                if (u >= item.usageMin && u <= item.usageMax && out < item.usages.size())
                    item.usages[out++] = u;
            item.status = 0;
        } else {
            uint32_t raw = 0;
            if (!extractBits(data, dataLen, f.bitOffset + item.fieldIndex * f.bitSize, f.bitSize,
                             raw)) {
                // A value outside the report marks this item -1 and stops the parse, leaving later
                // items as they were.
                item.status = -1;
                return false;
            }
            item.value = raw;
            int32_t logical = toLogical(raw, f.bitSize, f.logicalMin);
            // scaledValue is updated only when both ranges are proper and the value lies within
            // the logical range; otherwise it keeps its previous value.
            if (f.logicalMax > f.logicalMin && f.physicalMax > f.physicalMin &&
                logical >= f.logicalMin && logical <= f.logicalMax) {
                // Example: logical 0..255 and physical 0..1000 with logical 128 give 128 x 1000 /
                // 255, which is 501 after integer division.
                int64_t span = int64_t(f.logicalMax) - f.logicalMin;
                item.scaledValue = static_cast<int32_t>(
                    f.physicalMin + (int64_t(logical) - f.logicalMin) *
                                        (int64_t(f.physicalMax) - f.physicalMin) / span);
            }
            item.status = 0;
        }
        item.isSet = true;
    }
    return true;
}

uint32_t hexAfterTag(const std::string &path, const std::string &tag) {
    // Only the path is lowered, so the tag must be given in lower case. Example:
    // "?VID_1A2B&pid_00ff" with "vid_" gives 0x1A2B; a missing tag, or no digits after it, gives
    // 0.
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto at = lower.find(tag);
    if (at == std::string::npos) return 0;
    uint32_t v = 0;
    for (size_t i = at + tag.size();
         i < lower.size() && std::isxdigit(static_cast<unsigned char>(lower[i])); ++i)
        v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(lower[i]))
                                               ? lower[i] - '0'
                                               : lower[i] - 'a' + 10);
    return v;
}

// The ids built into each path skip other devices without opening them. A candidate is then opened
// and checked on its sysfs ids plus the usage page and usage that pick the interface. The command
// interface is opened for writing as well; the other interface only for reading.
bool findKeyboardInterface(DeviceLink &link, KeyboardInterface which, bool *enumerationFailed) {
    if (enumerationFailed) *enumerationFailed = false;
    const bool command = which == KeyboardInterface::Command;
    const uint16_t page = command ? 0xFF1C : 0x000C;
    const uint16_t usage = command ? 0x0092 : 0x0001;
    if (!link.enumerate()) {
        // A failed listing is told apart from finding nothing.
        if (enumerationFailed) *enumerationFailed = true;
        return false;
    }
    bool found = false;
    while (auto path = link.nextPath()) {
        // Masked because hexAfterTag keeps reading hex digits past four.
        if ((hexAfterTag(*path, "vid_") & 0xFFFF) != kVendorId) continue;
        if ((hexAfterTag(*path, "pid_") & 0xFFFF) != kProductId) continue;
        if (!link.open(*path, true, command, true, false)) continue;
        const auto &a = link.attributes();
        const auto &c = link.caps();
        if (a.VendorID == kVendorId && a.ProductID == kProductId && c.UsagePage == page &&
            c.Usage == usage) {
            found = true;
            break;
        }
        // Leaves the link closed when no path matches; on a match it stays open for the caller.
        link.close();
    }
    // Runs on both outcomes, so the path list never outlives the search.
    link.freePaths();
    return found;
}

}  // namespace t44::device
