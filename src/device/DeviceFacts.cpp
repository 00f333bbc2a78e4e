/*
 * Holds the atomically swapped sink for arrival facts and performs the two reads made when a
 * keyboard arrives: the default matrix first, then the device information. Each successful read is
 * forwarded to the sink passed in, not to the installed one.
 */
#include "device/DeviceFacts.h"

#include <array>
#include <atomic>

namespace t44::device {
namespace {
std::atomic<DeviceFactsSink *> gSink{nullptr};
}

void setDeviceFactsSink(DeviceFactsSink *sink) { gSink = sink; }
DeviceFactsSink *deviceFactsSink() { return gSink; }

int readArrivalFacts(DeviceFactsSink *sink, DeviceInfo &info,
                     const std::function<bool()> &matrixUnreadable) {
    std::array<uint8_t, kMatrixSize> matrix{};
    const int matrixRead = readDefaultMatrix(matrix.data());
    if (matrixRead == ResultCode::Success) {
        if (sink) sink->defaultMatrixRead(matrix.data());
    } else if (!matrixUnreadable || !matrixUnreadable()) {
        return matrixRead;
    }
    const int infoRead = readDeviceInfo(info);
    if (infoRead == ResultCode::Success && sink)
        sink->macroCapacityRead(static_cast<uint32_t>(info.macroUnits()) * 128u);
    // When both reads fail, the matrix error wins over the information error.
    return matrixRead != ResultCode::Success ? matrixRead : infoRead;
}

}  // namespace t44::device
