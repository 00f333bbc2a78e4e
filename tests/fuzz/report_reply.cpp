// Any 64 bytes as the keyboard's answer to any request: a reply is taken only when it
// matches the request (report id 4, the request's command, length and offset, and a
// checksum that adds up), and then its status alone decides the result. The keyboard's
// own answer to the request always matches, and changing any one byte of it to another
// value, or any header field without sealing it again, makes it a reply to something else.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "device/Protocol.h"

using namespace t44::device;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

int expectedStatusResult(uint8_t status) {
    return status == 0xFF ? ResultCode::RefusedFF : status == 0xFE ? ResultCode::RefusedFE : ResultCode::Success;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const auto command = in.ConsumeIntegral<uint8_t>();
    const auto length = in.ConsumeIntegral<uint8_t>();
    const auto offset = in.ConsumeIntegral<uint16_t>();
    const ReportFrame request = ReportFrame::request(command, length, offset);

    // Any bytes as the reply.
    ReportFrame any;
    const auto raw = in.ConsumeBytes<uint8_t>(kFrameSize);
    if (!raw.empty()) std::memcpy(any.bytes.data(), raw.data(), raw.size());
    const bool matches = replyMatches(request, any);
    const bool sameHeader = any.bytes[0] == 4 && any.command() == command && any.length() == length &&
                            any.offset() == offset;
    check(matches == (sameHeader && any.storedChecksum() == frameChecksum(any.bytes.data())));
    if (matches) check(replyStatusResult(any) == expectedStatusResult(any.status()));

    // The keyboard's answer: the request's header, a status, data, sealed.
    ReportFrame answer = request;
    answer.bytes[7] = in.ConsumeIntegral<uint8_t>();
    const auto payload = in.ConsumeBytes<uint8_t>(kFrameData);
    if (!payload.empty()) std::memcpy(answer.data(), payload.data(), payload.size());
    answer.seal();
    check(replyMatches(request, answer));
    check(replyStatusResult(answer) == expectedStatusResult(answer.status()));

    // One byte changed: the id, checksum, command, length or offset byte, or any byte under
    // the checksum, which then no longer adds up.
    const size_t at = in.ConsumeIntegralInRange<size_t>(0, kFrameSize - 1);
    const auto delta = in.ConsumeIntegralInRange<uint8_t>(1, 255);
    ReportFrame changed = answer;
    changed.bytes[at] = static_cast<uint8_t>(changed.bytes[at] + delta);
    check(!replyMatches(request, changed));
    // A header field changed and sealed again still answers another request.
    if (at >= 3 && at <= 6) {
        ReportFrame resealed = answer;
        resealed.bytes[at] = static_cast<uint8_t>(resealed.bytes[at] + delta);
        resealed.seal();
        check(!replyMatches(request, resealed));
    }
    return 0;
}
