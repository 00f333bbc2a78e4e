#include "device/EventListener.h"

#include <algorithm>
#include <vector>

#include "base/EventLog.h"

namespace t44::device {

std::atomic<bool> indicatorBusy{false};

uint16_t eventCodeOf(DeviceLink &link, size_t length) {
    auto &items = link.inputItems();
    if (items.empty()) return 0;
    // parseInputReport leaves items of other reports as they were; clearing isSet first
    // tells a fresh value from the previous report's.
    for (HidItem &item : items) item.isSet = false;
    if (!link.parseInputReport(length)) return 0;
    const HidItem &first = items.front();
    if (!first.isSet || !first.isButton || first.usages.empty()) return 0;
    return first.usages.front();
}

EventListener::EventListener(DeviceObserver &observer, std::chrono::milliseconds searching,
                             std::optional<HidRoots> roots, bool deviceEvents)
    : observer_(observer),
      searching_(searching),
      roots_(std::move(roots)),
      deviceEvents_(deviceEvents) {}

EventListener::~EventListener() { stop(); }

void EventListener::start() {
    worker_.start([this] { run(); });
}

void EventListener::requestStop() {
    worker_.requestStop();
    watch_.wake();
    // The flag is set first: a thread that opens the link after this close sees it
    // before it starts reading.
    std::lock_guard lock(linkMutex_);
    if (eventLink_) eventLink_->close();
}

void EventListener::stop() {
    requestStop();
    worker_.join();
    reapIconThreads(true);
}

void EventListener::run() {
    {
        std::lock_guard lock(linkMutex_);
        if (!eventLink_)
            eventLink_ =
                roots_ ? std::make_unique<DeviceLink>(*roots_) : std::make_unique<DeviceLink>();
    }
    DeviceLink &link = *eventLink_;
    // Watching starts before the first search, so a keyboard coming in between is seen.
    watch_.watch(link.roots(), deviceEvents_);
    std::vector<uint8_t> report;
    while (!stop_.requested()) {
        bool enumerationFailed = false;
        if (findKeyboardInterface(link, KeyboardInterface::Event, &enumerationFailed)) {
            base::logEvent("events: event interface open");
            const size_t length = link.caps().InputReportByteLength;
            report.assign(length, 0);
            size_t got = 0;
            // No time-out: a read ends with a report, with the keyboard going away, or
            // with requestStop closing the link.
            while (!stop_.requested() && length > 0 && link.read(report.data(), length, &got, -1)) {
                uint16_t code;
                {
                    // requestStop closes the link under the same lock, and closing
                    // clears the parsed items: parse only while it cannot happen.
                    std::lock_guard lock(linkMutex_);
                    if (stop_.requested()) break;
                    auto &input = link.inputReport();
                    const size_t n = std::min(got, input.size());
                    std::copy(report.begin(), report.begin() + static_cast<long>(n), input.begin());
                    code = eventCodeOf(link, n);
                }
                act(code);
            }
            link.close();
            base::logEvent("events: event interface closed");
        } else if (enumerationFailed) {
            // Not the end of listening: the next period tries again.
            base::logEvent("events: enumeration failed, trying again");
        }
        // The next search when a hidraw node changes (the nodes of a keyboard that went
        // away while it was read are already queued); after a failed enumeration, or
        // without events, after the period.
        watch_.wait(watch_.available() && !enumerationFailed ? std::chrono::milliseconds(-1)
                                                             : searching_);
        if (stop_.requested()) break;
    }
}

void EventListener::act(uint16_t code) {
    switch (code) {
    case kEventLightingChanged: observer_.lightingChanged(); break;
    case kEventPlayOn: changeIndicator(true); break;
    case kEventPlayOff: changeIndicator(false); break;
    default: break;  // 0x1801..0x1804 and every other code: no effect
    }
}

void EventListener::changeIndicator(bool on) {
    reapIconThreads(false);
    const uint64_t ticket = nextTicket_++;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread t([this, ticket, on, done] {
        {
            std::unique_lock lock(turnMutex_);
            turnChanged_.wait(lock, [&] { return serving_ == ticket; });
        }
        while (indicatorBusy.exchange(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        observer_.playIndicator(on);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        indicatorBusy = false;
        {
            std::lock_guard lock(turnMutex_);
            ++serving_;
        }
        turnChanged_.notify_all();
        *done = true;
    });
    iconThreads_.push_back({std::move(t), std::move(done)});
}

void EventListener::reapIconThreads(bool all) {
    for (auto it = iconThreads_.begin(); it != iconThreads_.end();) {
        if (all || *it->done) {
            it->thread.join();
            it = iconThreads_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace t44::device
