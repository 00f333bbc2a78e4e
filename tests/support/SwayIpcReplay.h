#pragma once
// A stand-in for sway's IPC socket that replays a recorded session
// (tests/fixtures/focus/sway_window_events.txt): the subscriber gets the recorded reply,
// then each event when the test sends it; a GET_TREE connection gets the recorded tree.
// The recordings' pid 4300 becomes this process's pid, so the program file is known.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/VirtualKeyboard.h"

namespace t44::test {

class SwayIpcReplay {
public:
    struct Message {
        uint32_t type = 0;
        std::string payload;
    };
    SwayIpcReplay();
    ~SwayIpcReplay();
    SwayIpcReplay(const SwayIpcReplay &) = delete;
    SwayIpcReplay &operator=(const SwayIpcReplay &) = delete;

    const std::string &path() const { return path_; }
    // The recorded messages after the subscription's reply.
    const std::vector<Message> &events() const { return events_; }
    // Waits (up to 5 s) until a client has subscribed.
    bool waitForSubscriber();
    // Sends `bytes` to the subscriber as they are: a message may be split anywhere.
    bool sendRaw(const std::string &bytes);
    // One message as the wire carries it.
    static std::string wire(const Message &m);

private:
    void serve();

    TempDir dir_;
    std::string path_;
    int listener_ = -1;
    std::atomic<int> subscriber_{-1};
    std::atomic<bool> stop_{false};
    Message reply_;
    std::vector<Message> events_;
    std::string tree_;
    std::thread thread_;
};

}  // namespace t44::test
