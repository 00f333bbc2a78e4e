// The picture cache on real files: a picture read back from the cache is the picture, a
// picture file changed since is decoded again, and a damaged cache file is never taken
// for a picture or a shape. Also the pictures decoded early: each taken once, whole, by
// however many threads ask at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "SkinTestSupport.h"
#include "base/AtomicFile.h"
#include "support/VirtualKeyboard.h"
#include "ui/controls/PictureCache.h"
#include "ui/controls/SkinImages.h"

using namespace t44;

namespace {

class PictureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir / "cache"));
        // Window-sized, so that it is worth caching; a small one is not cached.
        picture = test::coordinatePicture(1120, 768, 9);
        ASSERT_TRUE(picture.save(path, "BMP"));
        ASSERT_TRUE(test::coordinatePicture(40, 30, 1).save(small, "BMP"));
        ASSERT_TRUE(test::roundedMask(200, 120, 24).save(mask, "BMP"));
    }
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }

    QStringList cacheFiles() const { return QDir(ui::PictureCacheFolder()).entryList(QDir::Files); }
    // The one cache file there is, after a first read of `path`.
    std::string onlyCacheFile() const {
        const QStringList files = cacheFiles();
        EXPECT_EQ(files.size(), 1);
        return files.isEmpty() ? std::string()
                               : (ui::PictureCacheFolder() + "/" + files.front()).toStdString();
    }

    test::TempDir dir;
    QImage picture;
    const QString path = QString::fromStdString(dir / "main_bg.bmp");
    const QString small = QString::fromStdString(dir / "small.bmp");
    const QString mask = QString::fromStdString(dir / "mask.bmp");
};

// Rewrites part of a file in place, keeping its length.
void overwrite(const std::string &file, std::streamoff at, const std::string &bytes) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST_F(PictureCacheTest, a_cached_picture_is_read_back_until_its_file_changes) {
    const QImage first = ui::DecodeThroughCache(path);
    EXPECT_EQ(first, picture.convertToFormat(first.format()));
    const std::string cached = onlyCacheFile();
    // The second read comes from the cache file: a mark put in its pixels shows.
    overwrite(cached, static_cast<std::streamoff>(std::filesystem::file_size(cached) - 4),
              std::string(4, '\x11'));
    const QImage second = ui::DecodeThroughCache(path);
    EXPECT_EQ(second.size(), first.size());
    EXPECT_EQ(second.pixel(1119, 767), qRgba(0x11, 0x11, 0x11, 0x11) | 0xFF000000u)
        << "not read from the cache";
    // The picture file replaced: decoded again, and the cache file follows it.
    const QImage other = test::coordinatePicture(1120, 768, 77);
    ASSERT_TRUE(other.save(path + ".new", "BMP"));
    std::filesystem::rename((path + ".new").toStdString(), path.toStdString());
    EXPECT_EQ(ui::DecodeThroughCache(path), other.convertToFormat(first.format()));
    EXPECT_EQ(ui::DecodeThroughCache(path), other.convertToFormat(first.format()));
    // Small pictures decode about as fast as they read: not cached.
    EXPECT_FALSE(ui::DecodeThroughCache(small).isNull());
    EXPECT_EQ(cacheFiles().size(), 1);
    // A picture that cannot be read is a null image, cached or not.
    EXPECT_TRUE(ui::DecodeThroughCache(QString::fromStdString(dir / "none.bmp")).isNull());
}

TEST_F(PictureCacheTest, a_damaged_cache_file_is_decoded_again_and_replaced) {
    const QImage expected = ui::DecodeThroughCache(path);
    const std::string cached = onlyCacheFile();
    const auto size = static_cast<std::streamoff>(std::filesystem::file_size(cached));
    const std::pair<const char *, std::function<void()>> damages[] = {
        {"cut short", [&] { std::filesystem::resize_file(cached, size - 100); }},
        {"longer", [&] { std::filesystem::resize_file(cached, size + 4); }},
        {"empty", [&] { std::filesystem::resize_file(cached, 0); }},
        {"another magic", [&] { overwrite(cached, 0, "XXXX"); }},
        {"another stamp", [&] { overwrite(cached, 8, std::string(8, '\x7f')); }},
        {"a huge width", [&] { overwrite(cached, 8 + 7 * 8 + 4, "\xff\xff\xff\x7f"); }},
        {"another format", [&] { overwrite(cached, 8 + 7 * 8 + 12, "\x03\x00\x00\x00"); }},
        {"another path", [&] { overwrite(cached, 96 + 3, "#"); }},
        {"a folder",
         [&] {
             std::filesystem::remove(cached);
             std::filesystem::create_directory(cached);
         }},
    };
    for (const auto &[what, damage] : damages) {
        SCOPED_TRACE(what);
        damage();
        EXPECT_EQ(ui::DecodeThroughCache(path), expected);
        std::filesystem::remove_all(cached);
        EXPECT_EQ(ui::DecodeThroughCache(path), expected);  // stored again
        ASSERT_TRUE(std::filesystem::is_regular_file(cached));
    }
}

// Random damage to the header and the stored path, or a random cut: never a crash, never
// another picture; a damaged shape is refused or is still a well-formed region.
TEST_F(PictureCacheTest, randomly_damaged_cache_files_are_never_taken_for_another_picture) {
    const QImage expected = ui::DecodeThroughCache(path);
    const std::string cached = onlyCacheFile();
    const std::string good = *base::readWholeFile(cached);
    const QRgb white = qRgb(255, 255, 255);
    const QRegion shape = ui::RegionFromMask(QImage(mask), white, 0);
    ui::StoreMaskShape(mask, white, 0, shape);
    std::string shapeFile;
    for (const QString &f : cacheFiles())
        if (ui::PictureCacheFolder() + "/" + f != QString::fromStdString(cached))
            shapeFile = (ui::PictureCacheFolder() + "/" + f).toStdString();
    const std::string goodShape = *base::readWholeFile(shapeFile);
    std::mt19937 random(20261213);
    auto damaged = [&](std::string bytes, size_t span) {
        if (random() % 4 == 0) {
            bytes.resize(random() % bytes.size());
        } else {
            for (int flips = 1 + int(random() % 4); flips > 0; --flips)
                bytes[random() % std::min(span, bytes.size())] ^= char(1 << (random() % 8));
        }
        return bytes;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        base::writeFileAtomically(cached, damaged(good, 96 + size_t(path.toUtf8().size())));
        ASSERT_EQ(ui::DecodeThroughCache(path), expected);
        base::writeFileAtomically(shapeFile, damaged(goodShape, goodShape.size()));
        if (std::optional<QRegion> read = ui::CachedMaskShape(mask, white, 0)) {
            QRegion rebuilt;  // a region made from its own rectangles is itself
            for (const QRect &r : *read) rebuilt += r;
            EXPECT_EQ(rebuilt, *read);
        }
    }
}

TEST_F(PictureCacheTest, a_shape_is_cached_for_its_mask_and_colours_and_checked_when_read) {
    const QRgb white = qRgb(255, 255, 255);
    EXPECT_FALSE(ui::CachedMaskShape(mask, white, 0));
    const QRegion shape = ui::RegionFromMask(QImage(mask), white, 0);
    ui::StoreMaskShape(mask, white, 0, shape);
    ASSERT_TRUE(ui::CachedMaskShape(mask, white, 0));
    EXPECT_EQ(*ui::CachedMaskShape(mask, white, 0), shape);
    // Worked out with other colours, or for a mask changed since: not this shape.
    EXPECT_FALSE(ui::CachedMaskShape(mask, qRgb(0, 0, 0), 0));
    EXPECT_FALSE(ui::CachedMaskShape(mask, white, 3));
    // Rectangles that are not a region's bands (overlapping, out of order) are refused.
    const std::string cached = onlyCacheFile();
    const auto firstRect = static_cast<std::streamoff>(96 + mask.toUtf8().size());
    overwrite(cached, firstRect, std::string("\x00\x00\x00\x00\x00\x00\x00\x00", 8));
    overwrite(cached, firstRect + 16, std::string("\x00\x00\x00\x00\x00\x00\x00\x00", 8));
    EXPECT_FALSE(ui::CachedMaskShape(mask, white, 0));
    ::utimensat(AT_FDCWD, mask.toUtf8().constData(), nullptr, 0);  // touched: changed
    ui::StoreMaskShape(mask, white, 0, shape);
    EXPECT_TRUE(ui::CachedMaskShape(mask, white, 0));
    ASSERT_TRUE(QImage(mask).save(mask + ".new", "BMP"));
    std::filesystem::rename((mask + ".new").toStdString(), mask.toStdString());
    EXPECT_FALSE(ui::CachedMaskShape(mask, white, 0));
}

TEST_F(PictureCacheTest, a_picture_decoded_early_is_taken_whole_by_every_thread_that_asks) {
    const QImage expected = ui::LoadSkinPicture(path);
    for (int round = 0; round < 20; ++round) {
        ui::DecodeSkinPicturesEarly({path, small, QString::fromStdString(dir / "none.bmp")});
        std::vector<QImage> got(4);
        std::vector<std::thread> askers;
        for (size_t i = 0; i < got.size(); ++i)
            askers.emplace_back([&, i] { got[i] = ui::LoadSkinPicture(path); });
        for (std::thread &t : askers) t.join();
        for (const QImage &image : got) EXPECT_EQ(image, expected);
        EXPECT_FALSE(ui::LoadSkinPicture(small).isNull());
        EXPECT_TRUE(ui::LoadSkinPicture(QString::fromStdString(dir / "none.bmp")).isNull());
    }
}
