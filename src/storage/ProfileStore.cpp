#include "storage/ProfileStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <set>

#include "base/AtomicFile.h"
#include "base/EventLog.h"
#include "base/Language.h"
#include "base/UserPaths.h"
#include "model/LightUserFile.h"

namespace t44::storage {

using model::AssignmentTable;
using model::AssignmentType;
using model::ProfileImage;

namespace {

constexpr size_t kMacroSize = model::kMacroRecordSizeInFile;
// No profile file this system writes comes near this: 100 macros are 1.6 MiB and the
// texts are paths and short texts. A larger file is not read.
constexpr size_t kLargestProfileFile = 64u << 20;

uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t *p) { return static_cast<uint32_t>(get16(p) | (get16(p + 2) << 16)); }

bool carriesText(const model::KeyAssignment &r) {
    return r.kind() == AssignmentType::LaunchProgram || r.kind() == AssignmentType::TextBlock;
}

// What the header says the file holds after the table; computed wide so no field can
// wrap it round to a small number.
uint64_t sizeNamedByHeader(const uint8_t *header) {
    return kProfileTableSize + uint64_t{get16(header + 14)} * kMacroSize + get32(header + 16);
}

bool fileExists(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Older versions made the profile folder 0755 and its files 0644, so other local users
// could read the profiles and the macros in them. Takes the group's and others' bits off
// the folder and off everything directly in it, once a run for each folder, and says in
// the event log what it changed.
void keepProfileFolderPrivate(const std::string &folder) {
    static std::mutex mutex;
    static std::set<std::string> done;
    std::lock_guard lock(mutex);
    if (!done.insert(folder).second) return;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    struct stat st {};
    char was[8] = "";
    if (::fstat(dir, &st) == 0 && (st.st_mode & 077) && ::fchmod(dir, st.st_mode & 07700) == 0)
        std::snprintf(was, sizeof was, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    int files = 0;
    if (DIR *list = ::fdopendir(::dup(dir))) {
        while (const dirent *e = ::readdir(list)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            // Links are left alone: a link's target lies outside the folder.
            if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) || !(st.st_mode & 077))
                continue;
            if (::fchmodat(dir, e->d_name, st.st_mode & 07700, 0) == 0) ++files;
        }
        ::closedir(list);
    }
    ::close(dir);
    if (was[0] || files > 0)
        base::logEvent("profile folder: kept to this user: " + folder + " (folder " +
                       (was[0] ? std::string(was) + " -> 0700" : "already 0700") + ", " +
                       std::to_string(files) + (files == 1 ? " file" : " files") +
                       " no longer readable by others)");
}

}  // namespace

std::vector<uint8_t> encodeProfileFile(ProfileImage &image) {
    if (!image.assignments) return {};
    AssignmentTable &table = *image.assignments;
    const uint32_t textSize = image.texts.totalSize();
    model::writeProfileHeader(table, image.macroCount(), textSize);

    std::vector<uint8_t> out(kProfileTableSize + image.macros.size() * kMacroSize + textSize, 0);
    uint8_t *text = out.data() + kProfileTableSize + image.macros.size() * kMacroSize;
    uint32_t offset = 0;
    for (size_t n = 0; n < model::kAssignmentRecords; ++n) {
        model::KeyAssignment &record = table.records[n];
        if (!carriesText(record)) continue;
        // A record without a text points just past the area, where no load finds one; an
        // offset left from an older area would land inside another record's text.
        const model::TextEntry &entry = image.texts[n];
        if (!image.texts.hasText(n) || uint64_t{offset} + entry.size > textSize) {
            record.code = textSize;
            continue;
        }
        for (size_t c = 0; c < entry.text.size(); ++c) {
            text[offset + 2 * c] = static_cast<uint8_t>(entry.text[c]);
            text[offset + 2 * c + 1] = static_cast<uint8_t>(entry.text[c] >> 8);
        }
        record.code = offset;  // the terminator is already zero
        offset += entry.size;
    }

    std::memcpy(out.data(), table.bytes(), kProfileTableSize);
    for (size_t i = 0; i < image.macros.size(); ++i)
        std::memcpy(out.data() + kProfileTableSize + i * kMacroSize, &image.macros[i], kMacroSize);
    return out;
}

bool decodeProfileFile(std::span<const uint8_t> bytes, ProfileImage &out) {
    // The counts of the header are trusted only as far as the bytes really go.
    if (bytes.size() < kProfileTableSize) return false;
    const uint8_t *header = bytes.data();
    const size_t macroCount = get16(header + 14);
    const uint32_t textSize = get32(header + 16);
    if (macroCount > model::kMaxMacros || sizeNamedByHeader(header) > bytes.size()) return false;

    ProfileImage image;
    image.assignments = std::make_unique<AssignmentTable>();
    std::memcpy(image.assignments->bytes(), bytes.data(), kProfileTableSize);
    image.macros.resize(macroCount);
    for (size_t i = 0; i < macroCount; ++i)
        std::memcpy(&image.macros[i], bytes.data() + kProfileTableSize + i * kMacroSize,
                    kMacroSize);

    const uint8_t *area = bytes.data() + kProfileTableSize + macroCount * kMacroSize;
    for (size_t n = 0; n < model::kAssignmentRecords; ++n) {
        const model::KeyAssignment &record = image.assignments->records[n];
        if (!carriesText(record)) continue;
        // Offsets are even; a text runs to its terminator or to the end of the area.
        size_t at = record.code & ~uint32_t{1};
        if (at >= textSize) continue;
        std::u16string text;
        for (; at + 2 <= textSize; at += 2) {
            const char16_t c = get16(area + at);
            if (c == 0) break;
            text += c;
        }
        image.texts.set(n, std::move(text));
    }
    out = std::move(image);
    return true;
}

bool checkProfileHeader(const uint8_t *h) {
    return get16(h) == model::kProfileMagic && get16(h + 2) == 32 && get16(h + 4) == 3 &&
           get16(h + 6) == 1 && get32(h + 8) > kProfileTableSize - 1 &&
           get16(h + 12) == model::kAssignmentRecords && get16(h + 14) <= model::kMaxMacros &&
           h[30] < 2 && get32(h + 8) == sizeNamedByHeader(h) &&
           h[31] == model::profileHeaderChecksum(h);
}

bool EnsureProfileFolder() {
    const std::string folder = base::profileFolder();
    std::error_code ec;
    if (std::filesystem::exists(folder, ec)) {
        if (!std::filesystem::is_directory(folder, ec)) return false;
        keepProfileFolderPrivate(folder);
        return true;
    }
    if (!base::ensureFolder(folder)) return false;
    for (int profile = 0; profile < static_cast<int>(model::kProfileCount); ++profile)
        model::UserColourFile::restoreTemplate(profile);
    return true;
}

std::string WorkingProfilePath() {
    EnsureProfileFolder();
    return base::profileFolder() + "/" + kWorkingProfileName;
}

bool CreateEmptyProfile(const std::string &path) {
    ProfileImage image;
    image.assignments = std::make_unique<AssignmentTable>();
    model::makeEmptyAssignmentTable(*image.assignments);
    return WriteProfileFile(path, image);
}

bool WriteProfileFile(const std::string &path, ProfileImage &image) {
    const std::vector<uint8_t> bytes = encodeProfileFile(image);
    return !bytes.empty() && base::writeFileAtomically(path, bytes);
}

bool SaveProfileFile(model::ConfigImage &config, const std::string &path) {
    auto working = config.model();
    try {
        return WriteProfileFile(path, *working);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool SaveWorkingProfile(model::ConfigImage &config) {
    std::lock_guard lock(config.modelLock());
    const std::string path = WorkingProfilePath();
    return fileExists(path) && SaveProfileFile(config, path);
}

bool LoadProfileFile(const std::string &path, ProfileImage &out) {
    try {
        const auto bytes = base::readWholeFile(path, kLargestProfileFile);
        if (!bytes) return false;
        return decodeProfileFile(
            std::span(reinterpret_cast<const uint8_t *>(bytes->data()), bytes->size()), out);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool LoadProfileFile(model::ConfigImage &config, const std::string &path) {
    ProfileImage image;
    if (!LoadProfileFile(path, image)) return false;
    config.replaceWorking(std::move(image));
    return true;
}

int ValidateProfileFile(const std::string &path, base::Messages *tell) {
    if (!fileExists(path)) return ProfileCheck::Invalid;
    // Reading a file needs no write access: a read-only profile file imports.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ProfileCheck::CannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ProfileCheck::CannotOpen;
    }
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kProfileTableSize) ||
        static_cast<uint64_t>(st.st_size) > std::numeric_limits<uint32_t>::max()) {
        ::close(fd);
        return ProfileCheck::Invalid;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc &) {
        ::close(fd);
        return ProfileCheck::NoMemory;
    }
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got < kProfileTableSize) return ProfileCheck::Invalid;  // shrank while being read

    if (!checkProfileHeader(bytes.data())) {
        if (tell) tell->push_back(base::LangFormatString("PROFILE_FORMAT_ERROR", path));
        return ProfileCheck::Invalid;
    }
    return ProfileCheck::Valid;
}

namespace {
std::string importPendingPath() {
    return base::profileFolder() + "/" + kWorkingProfileName + ".import-pending";
}
}  // namespace

bool ImportPending() { return fileExists(importPendingPath()); }

void SetImportPending(bool pending) {
    if (!pending) {
        ::unlink(importPendingPath().c_str());
        return;
    }
    if (ImportPending() || !EnsureProfileFolder()) return;
    base::writeFileAtomically(importPendingPath(), std::string_view("1\n"));
}

}  // namespace t44::storage
