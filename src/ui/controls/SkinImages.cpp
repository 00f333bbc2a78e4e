/*
 * Loads skin pictures, optionally decoded ahead of time by a few background workers, and keeps
 * them per window. DecodeSkinPicturesEarly queues paths in one process-wide EarlyPictures.
 * LoadSkinPicture first asks it for the picture and otherwise decodes the file directly.
 * SkinPictureSet fills its map either file by file, ending the program on a failure, or with one
 * async task per file. RegionFromMask turns a mask picture into a window shape.
 */
#include "ui/controls/SkinImages.h"

#include <QImageReader>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "base/ProgramPaths.h"
#include "shell/SkinRect.h"
#include "shell/SkinRegion.h"
#include "ui/controls/PictureCache.h"

namespace t44::ui {

namespace {

QImage decode(const QString &path) {
    QImage image;
    if (path.isEmpty() || !image.load(path)) return {};
    return image;
}

// The pictures whose decoding was started early, until they are taken. Each is decoded by
// whoever comes first: a worker, or the thread that asks for it.
class EarlyPictures {
public:
    // Empty paths are skipped. A path that is already queued, decoding or waiting to be taken is
    // not added a second time.
    void start(const std::vector<QString> &paths) {
        std::lock_guard lock(mutex_);
        for (const QString &p : paths)
            if (!p.isEmpty() && !entries_.count(p)) {
                entries_[p];
                queue_.push_back(p);
            }
        // There are never more workers than queued paths, and never more than 4.
        // hardware_concurrency may report 0, which the clamp raises to 1, so 3 paths on 8 cores
        // get 3 threads. Because working_ counts workers still running, a later call only adds the
        // difference.
        const size_t threads = std::min<size_t>(
            queue_.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
        for (; working_ < threads; ++working_) workers_.emplace_back([this] { work(); });
    }

    // The picture, when it was asked for early; nothing otherwise.
    std::optional<QImage> take(const QString &path) {
        std::unique_lock lock(mutex_);
        auto it = entries_.find(path);
        if (it == entries_.end()) return std::nullopt;
        // When no worker has reached the picture yet, the caller decodes it itself outside the
        // lock instead of waiting. Its path stays in queue_, and work() skips it because the entry
        // is gone or no longer Queued.
        if (it->second.state == State::Queued) {
            it->second.state = State::Decoding;
            lock.unlock();
            QImage image = DecodeThroughCache(path);
            lock.lock();
            entries_.erase(path);
            done_.notify_all();
            return image;
        }
        // Otherwise a worker is decoding it. The caller waits until that entry is Done or another
        // taker has removed it.
        done_.wait(lock, [&] {
            const auto e = entries_.find(path);
            return e == entries_.end() || e->second.state == State::Done;
        });
        it = entries_.find(path);
        if (it == entries_.end()) return std::nullopt;  // taken by another caller meanwhile
        QImage image = std::move(it->second.image);
        entries_.erase(it);
        return image;
    }

    ~EarlyPictures() {
        {
            std::lock_guard lock(mutex_);
            // Clearing the queue makes each worker stop after the picture it is on, and join waits
            // for those to finish.
            queue_.clear();
        }
        for (std::thread &t : workers_) t.join();
    }

private:
    enum class State { Queued, Decoding, Done };
    struct Entry {
        State state = State::Queued;
        QImage image;
    };

    void work() {
        std::unique_lock lock(mutex_);
        while (!queue_.empty()) {
            const QString path = queue_.front();
            queue_.pop_front();
            auto it = entries_.find(path);
            // This skips paths a caller took meanwhile and duplicates that a later start queued
            // again.
            if (it == entries_.end() || it->second.state != State::Queued) continue;
            it->second.state = State::Decoding;
            lock.unlock();
            QImage image = DecodeThroughCache(path);
            lock.lock();
            // The entry stays where it is while decoding: only the taker erases a Done one.
            Entry &e = entries_.at(path);
            e.image = std::move(image);
            e.state = State::Done;
            done_.notify_all();
        }
        // working_ is decremented under the lock, so start() sees how many workers are still
        // draining the queue.
        --working_;
    }

    std::mutex mutex_;
    std::condition_variable done_;
    std::map<QString, Entry> entries_;
    std::deque<QString> queue_;
    std::vector<std::thread> workers_;  // joined at the end
    size_t working_ = 0;  // workers that have not run out of pictures
};

EarlyPictures &earlyPictures() {
    static EarlyPictures early;
    return early;
}

}  // namespace

QImage LoadSkinPicture(const QString &path) {
    if (std::optional<QImage> early = earlyPictures().take(path)) return *std::move(early);
    return decode(path);
}

void DecodeSkinPicturesEarly(const std::vector<QString> &paths) { earlyPictures().start(paths); }

QImage LoadSkinPictureOrEnd(const QString &path) {
    QImage image = LoadSkinPicture(path);
    if (image.isNull()) shell::EndForMissingSkinPicture(path.toStdString());
    return image;
}

QRegion RegionFromMask(const QImage &mask, QRgb transparent, int tolerance) {
    if (mask.isNull()) return {};
    const QImage argb = mask.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off the transparent colour, so only RGB is compared. The row stride is
    // passed in pixels, which is bytesPerLine / 4 for 32-bit pixels.
    const auto rects = shell::maskRegion(
        reinterpret_cast<const uint32_t *>(argb.constBits()), argb.width(), argb.height(),
        static_cast<int>(argb.bytesPerLine() / 4), transparent & 0xFFFFFF, tolerance);
    if (rects.empty()) return {};
    std::vector<QRect> qrects;
    qrects.reserve(rects.size());
    // x1 and y1 are exclusive ends: a rectangle from x0 = 2 to x1 = 5 is 3 pixels wide.
    for (const auto &r : rects) qrects.emplace_back(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    // The rectangles are banded and sorted by y, then x, without overlaps, as setRects
    // requires; building the region in one step keeps large masks fast.
    QRegion region;
    region.setRects(qrects.data(), static_cast<int>(qrects.size()));
    return region;
}

void SkinPictureSet::Load(const QString &folder, const std::vector<std::string> &files) {
    QString base = folder;
    // A slash is appended only when missing, so "Skins" and "Skins/" give the same paths. An empty
    // folder leaves the file names as they are.
    if (!base.isEmpty() && !base.endsWith('/')) base += '/';
    for (const std::string &f : files) {
        // Files already in the set are kept, not loaded again.
        if (pictures_.count(f)) continue;
        pictures_[f] = LoadSkinPictureOrEnd(base + QString::fromStdString(f));
    }
}

void SkinPictureSet::LoadConcurrently(const QString &folder, const std::vector<std::string> &decode,
                                      const std::vector<std::string> &check,
                                      std::vector<std::string> *failed) {
    QString base = folder;
    if (!base.isEmpty() && !base.endsWith('/')) base += '/';
    std::vector<std::pair<std::string, std::future<QImage>>> loads;
    for (const std::string &f : decode) {
        if (pictures_.count(f)) continue;
        loads.emplace_back(
            f, std::async(std::launch::async, [path = base + QString::fromStdString(f)] {
                return LoadSkinPicture(path);
            }));
    }
    std::vector<std::string> missing;
    for (const std::string &f : check) {
        // Only the header is read here: canRead and a valid size confirm the file is a picture
        // without decoding its pixels.
        QImageReader reader(base + QString::fromStdString(f));
        if (!reader.canRead() || !reader.size().isValid()) missing.push_back(f);
    }
    // Failed check files are listed before failed decodes, so the program ends naming the first
    // failed check file, or else the first failed decode.
    for (auto &[f, load] : loads) {
        QImage image = load.get();
        if (image.isNull()) missing.push_back(f);
        else pictures_[f] = std::move(image);
    }
    // When failed is given, the program never ends here and the pictures that did load stay in the
    // set.
    if (failed) *failed = missing;
    else if (!missing.empty())
        shell::EndForMissingSkinPicture(
            (base + QString::fromStdString(missing.front())).toStdString());
}

QImage SkinPictureSet::picture(const std::string &file) const {
    auto it = pictures_.find(file);
    return it == pictures_.end() ? QImage() : it->second;
}

ButtonPictures SkinPictureSet::buttonPictures(const shell::SkinPictureSet &set) const {
    return {picture(set.files[0]), picture(set.files[1]), picture(set.files[2]),
            picture(set.files[3]), picture(set.files[4])};
}

QString SkinFolder() { return QString::fromStdString(base::programPaths().data("Skins/")); }

QString SkinFilePath(const shell::WindowSkin &window) {
    return QString::fromStdString(base::programPaths().data(window.iniFile));
}

}  // namespace t44::ui
