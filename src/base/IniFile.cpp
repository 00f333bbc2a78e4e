/*
 * Holds an INI-style file as its lines, each with its raw text plus the section, key and value
 * parsed from it. Reads look at the parsed fields. set() rewrites, inserts or removes just one
 * line, and text() gives the other lines back as read, together with the file's byte order mark
 * and line-ending style. Names compare case-insensitively after trimming, and the first matching
 * key is the one both read and written. The private-profile functions build on this: reads go
 * through a process-wide cache that checks each file's stat stamp, while writes load the file
 * afresh, set one key and save it with writeFileAtomically.
 */
#include "base/IniFile.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "base/AtomicFile.h"

namespace t44::base {
namespace {

// Remembered when a file starts with it, and written back by text().
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Private-profile files are small; anything larger is not one of ours.
constexpr size_t kFileLimit = 16u << 20;

// The cast keeps bytes above 0x7F from reaching isspace as negative values.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Compares sizes first, then each byte through tolower, so only single-byte letters fold.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A section name cannot contain ']', because parse ends the name at the first ']'.
bool storableSection(std::string_view s) {
    return !s.empty() && !hasLineBreak(s) && s.find(']') == s.npos;
}

// A key cannot contain '=', since parse splits at the first '='. It also cannot begin with ';' or
// '[', which would read back as a comment or a header.
bool storableKey(std::string_view k) {
    return !k.empty() && !hasLineBreak(k) && k.find('=') == k.npos && k.front() != ';' &&
           k.front() != '[';
}

// The text after '=' that reads back as `value`: quoted when reading would otherwise
// drop white space at its ends or a pair of quotes around it.
std::string storedForm(const std::string &value) {
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    // For example, " x" is stored as "\" x\"", and "\"a\"" is stored as "\"\"a\"\""; parse strips
    // one pair of quotes from each and gets the value back.
    if (!value.empty() && (isSpace(value.front()) || isSpace(value.back()) || quoted))
        return '"' + value + '"';
    return value;
}

}  // namespace

// The object is reset first, so a failed load leaves it empty. An oversized regular file is
// refused before any reading, and a missing file returns false.
bool IniFile::load(const std::string &path) {
    lines_.clear();
    byteOrderMark_ = crlf_ = false;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) &&
        std::filesystem::file_size(path, ec) > kFileLimit)
        return false;
    auto data = readWholeFile(path, kFileLimit);
    if (!data) return false;
    parse(*data);
    return true;
}

void IniFile::parse(std::string_view text) {
    lines_.clear();
    byteOrderMark_ = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (byteOrderMark_) text.remove_prefix(kByteOrderMark.size());
    const size_t firstEnd = text.find('\n');
    // The line ending style is taken from the first line only; text with no newline at all is
    // written back with plain LF.
    crlf_ = firstEnd != std::string_view::npos && firstEnd > 0 && text[firstEnd - 1] == '\r';
    std::string section;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // A final newline yields no extra empty line, so "a=1\n" parses to one line and text()
        // gives "a=1\n" again.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        Line line;
        line.raw = std::string(raw);
        std::string_view t = trim(raw);
        if (!t.empty() && t.front() == '[') {
            // A header without ']' takes the rest of the line as its name. "[ Keys ]" becomes
            // "Keys".
            size_t close = t.find(']');
            section = std::string(trim(
                t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
            line.isHeader = true;
        } else if (!t.empty() && t.front() != ';') {
            size_t eq = t.find('=');
            std::string_view key =
                eq == std::string_view::npos ? std::string_view{} : trim(t.substr(0, eq));
            if (!key.empty()) {
                line.key = std::string(key);
                std::string_view v = trim(t.substr(eq + 1));
                // Only one pair of quotes is removed: "\"\"x\"\"" reads as "\"x\"".
                if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                    v = v.substr(1, v.size() - 2);
                line.value = std::string(v);
            }
        }
        // Lines before the first header belong to section "", which get("", key) finds.
        line.section = section;
        lines_.push_back(std::move(line));
    }
}

// Scans in file order and returns the first match, as set() also edits the first match.
std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
    section = trim(section);
    key = trim(key);
    for (const Line &l : lines_)
        if (!l.isHeader && !l.key.empty() && sameName(l.section, section) && sameName(l.key, key))
            return l.value;
    return std::nullopt;
}

std::string IniFile::lowerName(std::string_view name) {
    name = trim(name);
    std::string lower(name);
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The result is keyed by the trimmed, lowercased key.
std::unordered_map<std::string, std::string> IniFile::sectionValues(
    std::string_view section) const {
    section = trim(section);
    std::unordered_map<std::string, std::string> values;
    for (const Line &l : lines_)
        if (!l.isHeader && !l.key.empty() && sameName(l.section, section))
            values.emplace(lowerName(l.key), l.value);  // the first one stays
    return values;
}

std::unordered_map<std::string, std::string> IniFile::allValues() const {
    std::unordered_map<std::string, std::string> values;
    for (const Line &l : lines_)
        if (!l.isHeader && !l.key.empty())
            values.emplace(lowerName(l.section) + '\n' + lowerName(l.key), l.value);
    return values;
}

std::vector<IniFile::SectionLine> IniFile::sectionLines(std::string_view section) const {
    section = trim(section);
    std::vector<SectionLine> out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line &l = lines_[i];
        const std::string_view t = trim(l.raw);
        if (l.isHeader || t.empty() || t.front() == ';' || !sameName(l.section, section)) continue;
        // Line numbers count from 1. Non-comment lines without a key are included with an empty
        // key, and the trimmed raw text comes along.
        out.push_back({i + 1, l.key, l.value, std::string(t)});
    }
    return out;
}

bool IniFile::hasSection(std::string_view section) const {
    section = trim(section);
    // Only a header line counts, so keys before any header do not make section "" exist.
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const Line &l) { return l.isHeader && sameName(l.section, section); });
}

bool IniFile::set(std::string_view section, std::string_view key,
                  const std::optional<std::string> &value) {
    section = trim(section);
    key = trim(key);
    // Names and values that would not read back the same are refused.
    if (!storableSection(section) || !storableKey(key) || (value && hasLineBreak(*value)))
        return false;
    // Replace (or remove) the first occurrence: the one a read finds.
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (it->isHeader || it->key.empty() || !sameName(it->section, section) ||
            !sameName(it->key, key))
            continue;
        if (!value) {
            // Only the first occurrence goes; a later duplicate then becomes the one that reads
            // find.
            lines_.erase(it);
        } else {
            it->value = *value;
            // The line is rebuilt from its own key spelling, so the original spacing around '=' is
            // not kept.
            it->raw = it->key + "=" + storedForm(*value);
        }
        return true;
    }
    // Removing a key that is not there succeeds and changes nothing.
    if (!value) return true;
    Line line;
    line.key = std::string(key);
    line.value = *value;
    line.raw = line.key + "=" + storedForm(*value);
    // After the last key line of the section (or its header), so that comments and blank
    // lines that lead into the next section stay with it.
    auto last = lines_.end();
    for (auto it = lines_.begin(); it != lines_.end(); ++it)
        if (sameName(it->section, section) && (it->isHeader || !it->key.empty())) last = it;
    if (last != lines_.end()) {
        // The new line takes the file's own spelling of the section name.
        line.section = last->section;
        lines_.insert(last + 1, std::move(line));
        return true;
    }
    // When the section does not exist yet, it is appended at the end with a header of its own.
    Line header;
    header.isHeader = true;
    header.section = std::string(section);
    header.raw = "[" + header.section + "]";
    line.section = header.section;
    lines_.push_back(std::move(header));
    lines_.push_back(std::move(line));
    return true;
}

std::string IniFile::text() const {
    std::string out;
    if (byteOrderMark_) out += kByteOrderMark;
    const char *eol = crlf_ ? "\r\n" : "\n";
    for (const Line &l : lines_) {
        out += l.raw;
        out += eol;
    }
    return out;
}

bool IniFile::save(const std::string &path) const { return writeFileAtomically(path, text()); }

// Counts each byte that is not a UTF-8 continuation byte as the start of a character, and stops at
// the start of character n+1. For example, "héllo" with n=2 gives "hé", which is 3 bytes.
std::string cutToChars(std::string_view text, size_t n) {
    size_t chars = 0, i = 0;
    while (i < text.size()) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == n) break;
            ++chars;
        }
        ++i;
    }
    return std::string(text.substr(0, i));
}

namespace {

// The files read through the private-profile functions, parsed, each with what the file
// system said of it when it was read. A look-up parses the file again only when it changed
// since (another file, size, or modification or change time), so that a file changed
// outside takes effect at the next look-up while a screen full of texts does not parse
// the same language file once a text. A file changed within the last two seconds is read
// again each time: a change of the same size in the same tick of the file system's clock
// would not show in its times.
class ProfileReadCache {
public:
    std::shared_ptr<const IniFile> file(const std::string &path) {
        struct stat st {};
        // When stat fails, the file is parsed with nothing cached; for a missing file that is an
        // empty IniFile.
        if (::stat(path.c_str(), &st) != 0) return load(path);
        const Stamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        {
            std::lock_guard lock(mutex_);
            auto it = files_.find(path);
            // An equal stamp returns the shared parsed copy. Holders of an older copy keep it
            // alive after a replacement.
            if (it != files_.end() && it->second.stamp == stamp) return it->second.ini;
        }
        // Parsing happens outside the lock, so two threads may parse the same file; the later
        // store wins.
        auto ini = load(path);
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // For example, with the latest time at second 100, now=102 gives 2, which is not cached,
        // while now=103 is cached.
        const bool settled = now.tv_sec - std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec) > 2;
        std::lock_guard lock(mutex_);
        if (settled) files_[path] = {stamp, ini};
        else files_.erase(path);
        return ini;
    }

private:
    struct Stamp {
        dev_t device;
        ino_t inode;
        off_t size;
        timespec modified, changed;
        bool operator==(const Stamp &o) const {
            auto same = [](const timespec &a, const timespec &b) {
                return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
            };
            return device == o.device && inode == o.inode && size == o.size &&
                   same(modified, o.modified) && same(changed, o.changed);
        }
    };
    struct Entry {
        Stamp stamp;
        std::shared_ptr<const IniFile> ini;
    };

    static std::shared_ptr<const IniFile> load(const std::string &path) {
        auto ini = std::make_shared<IniFile>();
        // The load result is ignored: an unreadable file acts as an empty one, so readers get
        // their fallback.
        ini->load(path);
        return ini;
    }

    std::mutex mutex_;
    std::map<std::string, Entry> files_;
};

std::shared_ptr<const IniFile> readProfileFile(const std::string &path) {
    static ProfileReadCache cache;
    return cache.file(path);
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view fallback, const std::string &path,
                                    size_t maxChars) {
    auto v = readProfileFile(path)->get(section, key);
    // The fallback is cut to maxChars as well.
    return cutToChars(v ? std::string_view(*v) : fallback, maxChars);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int fallback,
                         const std::string &path) {
    auto v = readProfileFile(path)->get(section, key);
    return v ? parseDecimal(*v) : fallback;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               const std::optional<std::string> &value, const std::string &path) {
    IniFile ini;
    if (!ini.load(path)) {
        // Only a file that is not there may start empty; one that could not be read (too
        // large, no permission) would otherwise be replaced by this single key.
        std::error_code ec;
        // Any status other than not_found refuses the write, a failed status call included.
        if (std::filesystem::status(path, ec).type() != std::filesystem::file_type::not_found)
            return false;
    }
    return ini.set(section, key, value) && ini.save(path);
}

// Skips white space and one sign, then reads digits up to the first non-digit. "42px" gives 42,
// "+7" gives 7, and "x" gives 0.
int parseDecimal(std::string_view text) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long v = 0;
    size_t digits = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        // Clamping at 2147483648 prevents overflow. A negative value may reach -2147483648, while
        // a positive one is capped at 2147483647, so "-99999999999" gives -2147483648.
        v = std::min<long long>(v * 10 + (c - '0'), 2147483648LL);
        ++digits;
    }
    if (digits == 0) return 0;
    return static_cast<int>(negative ? -v : std::min<long long>(v, 2147483647LL));
}

}  // namespace t44::base
