// Any 64 bytes as the keyboard's answer: only the status byte decides the result, whatever
// the report id, checksum, command, length or offset say, and reading the frame's fields
// and its data never leaves the 64 bytes. A request built from any fields and sealed adds
// up, and changing any one byte under the checksum makes it no longer add up.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "device/Protocol.h"
#include "support/FuzzCheck.h"

using namespace t44::device;
using t44::test::check;

namespace {

int expectedStatusResult(uint8_t status) {
    return status == 0xFF   ? ResultCode::RefusedFF
           : status == 0xFE ? ResultCode::RefusedFE
                            : ResultCode::Success;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const auto command = in.ConsumeIntegral<uint8_t>();
    const auto length = in.ConsumeIntegral<uint8_t>();
    const auto offset = in.ConsumeIntegral<uint16_t>();

    // Any bytes as the reply.
    ReportFrame any;
    const auto raw = in.ConsumeBytes<uint8_t>(kFrameSize);
    if (!raw.empty()) std::memcpy(any.bytes.data(), raw.data(), raw.size());
    check(replyStatusResult(any) == expectedStatusResult(any.bytes[7]));
    check(any.data() == any.bytes.data() + 8);
    const uint8_t *end = any.bytes.data() + kFrameSize;
    check(any.data() + kFrameData == end);
    volatile unsigned sum = std::accumulate(any.data(), any.data() + kFrameData, 0u);
    (void)sum;

    // A sealed request adds up; one changed byte under the checksum no longer does.
    ReportFrame request = ReportFrame::request(command, length, offset);
    const auto payload = in.ConsumeBytes<uint8_t>(kFrameData);
    if (!payload.empty()) std::memcpy(request.data(), payload.data(), payload.size());
    request.seal();
    check(request.storedChecksum() == frameChecksum(request.bytes.data()));
    const size_t at = in.ConsumeIntegralInRange<size_t>(3, kFrameSize - 1);
    const auto delta = in.ConsumeIntegralInRange<uint8_t>(1, 255);
    ReportFrame changed = request;
    changed.bytes[at] = static_cast<uint8_t>(changed.bytes[at] + delta);
    check(changed.storedChecksum() != frameChecksum(changed.bytes.data()));
    return 0;
}
