/*
 * Takes the write lock shared by our programs and keeps the change file. A KeyboardLock first
 * takes the process-wide recursive timed mutex; only the outermost hold of a thread then opens and
 * flocks the lock file named after the keyboard's device path, and inner holds just count depth.
 * Both waits share one deadline taken from the wait limit. The destructor undoes this in reverse:
 * the last release unlocks and closes the file before the mutex is freed. noteKeyboardChanged
 * reads the change note and rewrites it whole with this process id and the count one up.
 */
#include "session/KeyboardLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/AtomicFile.h"
#include "base/UserPaths.h"
#include "device/Protocol.h"

namespace t44::session {

namespace {

std::chrono::milliseconds waitLimit{5000};
std::function<void()> waitNotice;

// The process's side of the lock: the mutex other threads of ours wait on, how deep the
// holding thread is, and the open lock file of the outermost hold.
std::recursive_timed_mutex processLock;
thread_local int depth = 0;
// Shared by all threads, but only read or set by the thread holding processLock, so it is open
// exactly while some thread's depth is above zero.
int lockFd = -1;

// Takes the flock on `path`, polling until `deadline`; tells `waitNotice` once when it
// has to wait. The open file, or -1.
int lockFile(const std::string &path, std::chrono::steady_clock::time_point deadline) {
    // O_CREAT makes the lock file on first use; O_CLOEXEC keeps a started program from inheriting
    // the open file and with it the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    bool told = false;
    for (;;) {
        // Non-blocking, so the deadline can be checked between tries, which come every 20 ms.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        // Any error other than "held elsewhere" or an interrupt ends the wait at once.
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        if (!told && waitNotice) waitNotice();
        told = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    return -1;
}

}  // namespace

std::string keyboardLockFolder() {
    const std::string dir = base::runtimeDir() + "/halvex-t44";
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

std::string keyboardLockName() {
    std::string path = device::commandLink().devicePath();
    // Drops everything from the first '?' on; then "/dev/hidraw3" becomes "_dev_hidraw3".
    path = path.substr(0, path.find('?'));
    if (path.empty()) return "keyboard";
    for (char &c : path)
        if (c == '/') c = '_';
    return path;
}

std::string keyboardLockPath() { return keyboardLockFolder() + "/" + keyboardLockName() + ".lock"; }

void setKeyboardLockWait(std::chrono::milliseconds limit) { waitLimit = limit; }
void setKeyboardLockNotice(std::function<void()> notice) { waitNotice = std::move(notice); }

KeyboardLock::KeyboardLock() {
    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    // The mutex wait uses up part of the same deadline the flock gets later.
    if (!processLock.try_lock_until(deadline)) return;
    if (depth == 0) {
        lockFd = lockFile(keyboardLockPath(), deadline);
        // Gives the mutex back so held_ stays false and the destructor does nothing.
        if (lockFd < 0) {
            processLock.unlock();
            return;
        }
    }
    ++depth;
    held_ = true;
}

KeyboardLock::~KeyboardLock() {
    if (!held_) return;
    // Only the outermost hold releases the flock; inner ones just give back one recursion of the
    // mutex.
    if (--depth == 0) {
        ::flock(lockFd, LOCK_UN);
        ::close(lockFd);
        lockFd = -1;
    }
    processLock.unlock();
}

std::string changeFilePath() {
    return keyboardLockFolder() + "/" + keyboardLockName() + ".changed";
}

void noteKeyboardChanged() {
    const ChangeNote last = readChangeNote();
    std::ostringstream text;
    // The file holds "pid count": with a last count of 4, this process writes its id and 5.
    text << ::getpid() << ' ' << last.count + 1 << '\n';
    base::writeFileAtomically(changeFilePath(), text.str());
}

ChangeNote readChangeNote() {
    ChangeNote note;
    const auto text = base::readWholeFile(changeFilePath(), 4096);
    if (!text) return note;
    std::istringstream in(*text);
    // A file that does not parse as two numbers gives an empty note, not a half-filled one.
    if (!(in >> note.pid >> note.count)) return {};
    return note;
}

}  // namespace t44::session
