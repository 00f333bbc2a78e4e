#pragma once
// Logged requests as short readable text, so a test can compare whole batches:
//   "begin", "end", "info", "read@84/56", "light@43=03", "keys@512=FF00FF..."
// Offsets are decimal; data is the request's `length` bytes in hex.

#include <cstdint>
#include <string>
#include <vector>

namespace t44::test {

inline std::vector<uint8_t> frameBytes(const std::string &hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string describeRequest(const std::string &hex) {
    const std::vector<uint8_t> f = frameBytes(hex);
    if (f.size() < 8) return "short frame";
    const int command = f[3], length = f[4], offset = f[5] | f[6] << 8;
    auto data = [&] { return hex.substr(16, static_cast<size_t>(length) * 2); };
    switch (command) {
    case 1: return "begin";
    case 2: return "end";
    case 3: return "info";
    case 5: return "read@" + std::to_string(offset) + "/" + std::to_string(length);
    case 6: return "light@" + std::to_string(offset) + "=" + data();
    case 17: return "keys@" + std::to_string(offset) + "=" + data();
    default:
        return "command " + std::to_string(command) + "@" + std::to_string(offset) + "=" + data();
    }
}

inline std::vector<std::string> describeRequests(const std::vector<std::string> &requests,
                                                 size_t from = 0) {
    std::vector<std::string> out;
    for (size_t i = from; i < requests.size(); ++i) out.push_back(describeRequest(requests[i]));
    return out;
}

// Expected requests in the same text: a light or key colour write, a batch around writes,
// and data as the hex digits the texts show.
inline std::string light(int offset, const std::string &data) {
    return "light@" + std::to_string(offset) + "=" + data;
}
inline std::string keys(int offset, const std::string &data) {
    return "keys@" + std::to_string(offset) + "=" + data;
}
inline std::vector<std::string> batch(std::vector<std::string> writes) {
    writes.insert(writes.begin(), "begin");
    writes.push_back("end");
    return writes;
}
inline std::string hex(const uint8_t *data, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

// What reading the lighting of the three profiles sends: the device information, then the
// three light blocks in one batch.
inline const std::vector<std::string> kLightLoadRequests = {"info",       "begin",      "read@0/56",
                                                            "read@42/56", "read@84/56", "end"};

// The batches among logged requests from `from` on, each as "begin", the kinds of its
// requests ("keys", "read", ...) and "end"; a begin before the end of the one open is
// marked "<begin inside a batch>". Requests outside batches are left out.
inline std::vector<std::string> batchesIn(const std::vector<std::string> &requests,
                                          size_t from = 0) {
    std::vector<std::string> out;
    bool open = false;
    for (size_t i = from; i < requests.size(); ++i) {
        const std::string what = describeRequest(requests[i]);
        if (what == "begin") {
            if (open) out.back() += " <begin inside a batch>";
            out.push_back("begin");
            open = true;
        } else if (open) {
            out.back() += " " + what.substr(0, what.find_first_of("@="));
            if (what == "end") open = false;
        }
    }
    return out;
}

// The first of `batches` (from batchesIn) that is not whole, begin to end with no other
// begin inside; "" when every one is.
inline std::string brokenBatch(const std::vector<std::string> &batches) {
    for (const std::string &b : batches)
        if (b.find("<begin") != std::string::npos || b.size() < 4 ||
            b.compare(b.size() - 4, 4, " end") != 0)
            return b;
    return "";
}

}  // namespace t44::test
