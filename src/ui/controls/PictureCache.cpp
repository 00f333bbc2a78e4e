#include "ui/controls/PictureCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/AtomicFile.h"
#include "base/UserPaths.h"

namespace t44::ui {
namespace {

// Smaller pictures decode in about the time their cache file takes to read.
constexpr qsizetype kWorthCaching = 1 << 20;
constexpr char kMagic[8] = {'T', '4', '4', 'P', 'I', 'C', '1', '\n'};
constexpr int kMaxSide = 16384;

enum Kind : int32_t { kPicture = 1, kShape = 2 };

// A cache file: this header, the picture file's path, then the entry: a picture's pixels
// (a, b, c, d: width, height, format, bytes a line) or a shape's rectangles as x, y,
// width, height (a: their count, b: the transparent colour, c: the tolerance).
struct Header {
    char magic[8];
    uint64_t device, inode, size;
    int64_t modifiedSec, modifiedNsec, changedSec, changedNsec;
    int32_t kind, a, b, c, d;
    uint32_t pathBytes;
    uint64_t check;  // FNV-1a of the header before it and the path
};
static_assert(sizeof(Header) == 96, "the header is written as it is laid out in memory");

uint64_t fnv1a(const void *data, size_t bytes, uint64_t hash = 1469598103934665603ull) {
    for (size_t i = 0; i < bytes; ++i) {
        hash ^= static_cast<const unsigned char *>(data)[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

uint64_t checkOf(const Header &h, const QByteArray &path) {
    return fnv1a(path.constData(), static_cast<size_t>(path.size()),
                 fnv1a(&h, offsetof(Header, check)));
}

// What the file system says of the picture file now; false when it is not a file.
bool stamp(const QByteArray &path, Header &h) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    h.device = st.st_dev;
    h.inode = st.st_ino;
    h.size = static_cast<uint64_t>(st.st_size);
    h.modifiedSec = st.st_mtim.tv_sec;
    h.modifiedNsec = st.st_mtim.tv_nsec;
    h.changedSec = st.st_ctim.tv_sec;
    h.changedNsec = st.st_ctim.tv_nsec;
    return true;
}

bool sameSource(const Header &a, const Header &b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedSec == b.modifiedSec && a.modifiedNsec == b.modifiedNsec &&
           a.changedSec == b.changedSec && a.changedNsec == b.changedNsec;
}

// Formats whose pixels are the whole picture (no colour table).
bool cacheableFormat(int f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
           f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_RGB888;
}

// FNV-1a of the kind and the path: the cache file's name. The path itself is in the file,
// so two pictures whose names collide only take turns.
std::string cacheFile(const QByteArray &path, Kind kind) {
    const auto k = static_cast<unsigned char>(kind);
    const uint64_t hash = fnv1a(path.constData(), static_cast<size_t>(path.size()), fnv1a(&k, 1));
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.pic", static_cast<unsigned long long>(hash));
    return PictureCacheFolder().toStdString() + "/" + name;
}

bool readAll(int fd, void *to, size_t bytes, off_t at) {
    auto *p = static_cast<char *>(to);
    while (bytes > 0) {
        const ssize_t n = ::pread(fd, p, bytes, at);
        if (n <= 0) return false;
        p += n;
        at += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

// An open cache file whose header matches the picture file as it is now: its header,
// where its entry starts and how long it is.
class Entry {
public:
    Entry(const QByteArray &path, Kind kind) {
        Header now{};
        if (!stamp(path, now)) return;
        fd_ = ::open(cacheFile(path, kind).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !readAll(fd_, &h_, sizeof h_, 0) ||
            std::memcmp(h_.magic, kMagic, sizeof kMagic) != 0 || !sameSource(h_, now) ||
            h_.kind != kind || h_.pathBytes != static_cast<uint32_t>(path.size()))
            return;
        QByteArray stored(path.size(), '\0');
        at_ = static_cast<off_t>(sizeof h_) + path.size();
        if (!readAll(fd_, stored.data(), static_cast<size_t>(stored.size()), sizeof h_) ||
            stored != path || h_.check != checkOf(h_, path) || st.st_size < at_)
            return;
        bytes_ = static_cast<size_t>(st.st_size - at_);
        valid_ = true;
    }
    ~Entry() {
        if (fd_ >= 0) ::close(fd_);
    }
    Entry(const Entry &) = delete;
    Entry &operator=(const Entry &) = delete;

    bool valid() const { return valid_; }
    const Header &header() const { return h_; }
    size_t bytes() const { return bytes_; }
    bool read(void *to, size_t bytes) const {
        return bytes == bytes_ && readAll(fd_, to, bytes, at_);
    }

private:
    int fd_ = -1;
    Header h_{};
    off_t at_ = 0;
    size_t bytes_ = 0;
    bool valid_ = false;
};

void store(const QByteArray &path, Kind kind, Header h, const char *entry, size_t bytes) {
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.kind = kind;
    h.pathBytes = static_cast<uint32_t>(path.size());
    h.check = checkOf(h, path);
    std::string file(reinterpret_cast<const char *>(&h), sizeof h);
    file.append(path.constData(), static_cast<size_t>(path.size()));
    file.append(entry, bytes);
    if (base::ensureFolder(PictureCacheFolder().toStdString()))
        base::writeFileAtomically(cacheFile(path, kind), file);
}

}  // namespace

QString PictureCacheFolder() {
    return QString::fromStdString(base::cacheHome() + "/halvex-t44/pictures");
}

QImage DecodeThroughCache(const QString &path) {
    if (path.isEmpty()) return {};
    const QByteArray file = path.toUtf8();
    {
        const Entry cached(file, kPicture);
        const Header &h = cached.header();
        if (cached.valid() && h.a > 0 && h.a <= kMaxSide && h.b > 0 && h.b <= kMaxSide &&
            cacheableFormat(h.c)) {
            QImage image(h.a, h.b, static_cast<QImage::Format>(h.c));
            if (!image.isNull() && image.bytesPerLine() == h.d &&
                cached.read(image.bits(), static_cast<size_t>(image.sizeInBytes())))
                return image;
        }
    }
    Header now{};
    const bool known = stamp(file, now);
    QImage image;
    if (!image.load(path)) return {};
    if (known && image.sizeInBytes() >= kWorthCaching && cacheableFormat(image.format())) {
        now.a = image.width();
        now.b = image.height();
        now.c = image.format();
        now.d = static_cast<int32_t>(image.bytesPerLine());
        store(file, kPicture, now, reinterpret_cast<const char *>(image.constBits()),
              static_cast<size_t>(image.sizeInBytes()));
    }
    return image;
}

std::optional<QRegion> CachedMaskShape(const QString &path, QRgb transparent, int tolerance) {
    const Entry cached(path.toUtf8(), kShape);
    const Header &h = cached.header();
    if (!cached.valid() || h.a < 0 || static_cast<QRgb>(h.b) != transparent || h.c != tolerance)
        return std::nullopt;
    std::vector<int32_t> values(static_cast<size_t>(h.a) * 4);
    if (!cached.read(values.data(), values.size() * sizeof(int32_t))) return std::nullopt;
    // Rectangles as a region keeps them: in bands from the top, each band's rectangles of
    // one height from the left, none overlapping. Anything else is not a stored shape.
    std::vector<QRect> rects;
    rects.reserve(static_cast<size_t>(h.a));
    for (size_t i = 0; i < values.size(); i += 4) {
        const QRect r(values[i], values[i + 1], values[i + 2], values[i + 3]);
        if (r.width() <= 0 || r.height() <= 0 || r.right() < r.left() || r.bottom() < r.top())
            return std::nullopt;  // empty, or reaching past the largest coordinate
        if (!rects.empty()) {
            const QRect &p = rects.back();
            const bool sameBand = r.top() == p.top() && r.bottom() == p.bottom();
            if (sameBand ? r.left() <= p.right() : r.top() <= p.bottom()) return std::nullopt;
        }
        rects.push_back(r);
    }
    QRegion shape;
    shape.setRects(rects.data(), static_cast<int>(rects.size()));
    return shape;
}

void StoreMaskShape(const QString &path, QRgb transparent, int tolerance, const QRegion &shape) {
    const QByteArray file = path.toUtf8();
    Header h{};
    if (!stamp(file, h)) return;
    std::vector<int32_t> values;
    for (const QRect &r : shape) {
        values.insert(values.end(), {r.x(), r.y(), r.width(), r.height()});
    }
    h.a = static_cast<int32_t>(values.size() / 4);
    h.b = static_cast<int32_t>(transparent);
    h.c = tolerance;
    store(file, kShape, h, reinterpret_cast<const char *>(values.data()),
          values.size() * sizeof(int32_t));
}

}  // namespace t44::ui
