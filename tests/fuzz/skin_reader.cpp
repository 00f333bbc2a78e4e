// Any Main.ini and any mask picture: every key a window reads from the skin gives the
// rectangle its value (or the default "1,1,1,1,x") reads as, values are cut to 2047
// characters, and a rectangle written back as "x,y,w,h" reads as itself. The mask's
// shape, for any picture size, stride, transparent colour and tolerance, is made of
// non-empty rectangles inside the picture, sorted by y then x, that cover every shape
// pixel exactly once and no transparent pixel.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/SkinKeys.h"
#include "shell/SkinRect.h"
#include "shell/SkinRegion.h"
#include "support/FuzzCheck.h"

using namespace t44::shell;
using t44::test::check;

namespace {

bool transparent(uint32_t pixel, uint32_t colour, int tolerance) {
    for (int shift : {16, 8, 0}) {
        const int c = static_cast<int>(pixel >> shift & 0xFF),
                  t = static_cast<int>(colour >> shift & 0xFF);
        if (c < t || c > std::min(255, t + tolerance)) return false;
    }
    return true;
}

void checkMask(FuzzedDataProvider &in) {
    const int width = in.ConsumeIntegralInRange<int>(-2, 64);
    const int height = in.ConsumeIntegralInRange<int>(-2, 64);
    const int stride = width + in.ConsumeIntegralInRange<int>(-1, 3);
    const uint32_t colour = in.ConsumeIntegral<uint32_t>() & 0xFFFFFF;
    const int tolerance = in.ConsumeIntegralInRange<int>(-10, 300);
    // A few pixel values, repeated, so that runs and bands form.
    std::vector<uint32_t> palette = {0xFFFFFFFF, 0xFF000000};
    for (int i = in.ConsumeIntegralInRange<int>(0, 4); i > 0; --i)
        palette.push_back(in.ConsumeIntegral<uint32_t>());
    const size_t count =
        width > 0 && height > 0 && stride > 0 ? static_cast<size_t>(stride) * height : 0;
    std::vector<uint32_t> pixels(count);
    for (uint32_t &p : pixels)
        p = palette[in.ConsumeIntegralInRange<size_t>(0, palette.size() - 1)];

    const auto rects = maskRegion(pixels.data(), width, height, stride, colour, tolerance);
    if (width <= 0 || height <= 0 || stride < width) {
        check(rects.empty());
        return;
    }
    const int t = std::clamp(tolerance, 0, 255);
    std::vector<int> covered(static_cast<size_t>(width) * height, 0);
    for (size_t i = 0; i < rects.size(); ++i) {
        const RegionRect &r = rects[i];
        check(0 <= r.x0 && r.x0 < r.x1 && r.x1 <= width && 0 <= r.y0 && r.y0 < r.y1 &&
              r.y1 <= height);
        if (i > 0) {
            const RegionRect &p = rects[i - 1];
            check(p.y0 < r.y0 || (p.y0 == r.y0 && p.x1 <= r.x0));
        }
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) ++covered[static_cast<size_t>(y) * width + x];
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool shape = !transparent(pixels[static_cast<size_t>(y) * stride + x], colour, t);
            check(covered[static_cast<size_t>(y) * width + x] == (shape ? 1 : 0));
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    checkMask(in);

    const std::string text = in.ConsumeRemainingBytesAsString();
    const int fd = ::memfd_create("Main.ini", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::abort();
    const SkinFile skin("/proc/self/fd/" + std::to_string(fd));
    check(skin.loaded());

    auto checkKey = [&](const char *section, const std::string &key) {
        const std::string value = skin.value(section, key, kDefaultSkinRect);
        check(value.size() <= kSkinValueMax * 4);
        const SkinRect r = skin.rect(section, key);
        check(r == parseSkinRect(value));
        char written[64];
        std::snprintf(written, sizeof written, "%d,%d,%d,%d", r.x, r.y, r.width, r.height);
        check(parseSkinRect(written) == r);
    };
    for (const WindowSkin *w : AllWindowSkins()) {
        for (const SkinKey &k : w->buttonInfo) checkKey(kButtonInfoSection, k.key);
        for (const std::string &k : w->buttonInfo2) checkKey(kButtonInfo2Section, k);
        for (const std::string &k : w->screenKeys)
            check(skin.value(kScreenSection, k).size() <= kSkinValueMax * 4);
    }
    ::close(fd);
    return 0;
}
