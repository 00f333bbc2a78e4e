#pragma once
// Decoded skin pictures and window shapes kept on disk, so that what the window's first
// frame needs is read at the next start instead of worked out again: a window-sized
// picture reads in about a third of its decoding time, a window's shape in a few
// microseconds instead of a scan of its mask picture. One file an entry, in the user's
// cache folder, holding what the picture file was when it was read (device, inode, size,
// modification and change times); a picture file changed since is read again.

#include <QImage>
#include <QRegion>
#include <QString>

#include <optional>

namespace t44::ui {

// The folder of the cache files: halvex-t44/pictures in the user's cache folder.
QString PictureCacheFolder();
// The picture decoded from `path`: from the cache when it holds `path` as it is now, else
// decoded and, when large enough to be worth it, stored. A null image when the file is
// missing or cannot be decoded. A cache file that is damaged, cut short or of another
// picture is ignored (and replaced).
QImage DecodeThroughCache(const QString &path);
// The shape of the mask picture at `path` (RegionFromMask with these arguments) when the
// cache holds it for the file as it is now; nothing otherwise.
std::optional<QRegion> CachedMaskShape(const QString &path, QRgb transparent, int tolerance);
void StoreMaskShape(const QString &path, QRgb transparent, int tolerance, const QRegion &shape);

}  // namespace t44::ui
