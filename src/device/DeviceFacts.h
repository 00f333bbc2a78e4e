#pragma once
// Where the presence monitor delivers what it reads from a keyboard that arrives, and
// what it resets when the keyboard goes. The configuration model implements it; with
// no sink installed the facts are read and dropped.

#include <cstdint>
#include <functional>

#include "device/Protocol.h"

namespace t44::device {

class DeviceFactsSink {
public:
    virtual ~DeviceFactsSink() = default;
    // A successful readDefaultMatrix on arrival: the keyboard's 378-byte factory matrix.
    virtual void defaultMatrixRead(const uint8_t *matrix378) = 0;
    // A successful readDeviceInfo on arrival: the macro area size in bytes (byte 11 x 128).
    virtual void macroCapacityRead(uint32_t bytes) = 0;
    // The keyboard was removed: the cached active profile must be read again.
    virtual void activeProfileUnknown() = 0;
};

void setDeviceFactsSink(DeviceFactsSink *sink);
DeviceFactsSink *deviceFactsSink();

// The reads of a keyboard that arrives, for the presence monitor and the session alike:
// its default matrix, then its device information, each delivered to `sink` (when there
// is one) once read; `info` receives the device information. When the matrix cannot be
// read, `matrixUnreadable` is told and answers whether the device information is still
// read; without it the reads end there. The result code of the first read that failed,
// or success.
int readArrivalFacts(DeviceFactsSink *sink, DeviceInfo &info,
                     const std::function<bool()> &matrixUnreadable = {});

}  // namespace t44::device
