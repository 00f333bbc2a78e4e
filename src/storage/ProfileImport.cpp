/*
 * Checks a file the user named and loads it as a profile, or gives a one-clause reason for
 * refusing it. Cheap checks from stat come first, then the file is read whole up to a size limit.
 * Content whose first non-blank byte is '{' goes through storableProfileFromJson; anything else is
 * treated as a binary profile, with notAProfile naming the common wrong kinds before the header is
 * checked. ImportRefusal wraps a reason into the message the user sees.
 */
#include "storage/ProfileImport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/AtomicFile.h"
#include "base/Language.h"
#include "storage/ProfileJson.h"
#include "storage/ProfileStore.h"

namespace t44::storage {
namespace {

// 64u << 20 is 67108864 bytes, that is 64 MiB.
constexpr size_t kLargestImport = 64u << 20;  // as the profile store reads at most

std::string sizeText(size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Why bytes that are neither a profile file nor its JSON form were refused.
std::string notAProfile(const std::string &bytes) {
    if (bytes.empty()) return "it is empty";
    // Content starting with these bytes never takes the JSON path, because looksLikeProfileJson
    // requires '{' as the first non-blank byte.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return "it starts with a byte-order mark (EF BB BF), which neither form of a profile "
               "file has";
    // This is reached only for text that looksLikeProfileJson turned down, so any JSON here has no
    // object at its top, for example [1] or 42.
    if (Json::accept(bytes))
        return "it holds JSON but not a profile: the JSON form is one object, {\"format\": \"" +
               std::string(kProfileJsonFormat) + "\", ...}";
    if (bytes.size() < kProfileTableSize)
        return "it is " + sizeText(bytes.size()) + ", shorter than a profile file (" +
               sizeText(kProfileTableSize) + ")";
    // An empty reason tells ReadImportFile to go on to the header check.
    return {};
}

}  // namespace

std::string ReadImportFile(const std::string &path, model::ProfileImage &out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::string("it cannot be read: ") + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "it is not a plain file";
    // The stat size is refused before any byte is read, so an oversized file takes no memory.
    if (static_cast<uint64_t>(st.st_size) > kLargestImport)
        return "it is " + sizeText(static_cast<size_t>(st.st_size)) +
               ", far larger than any profile file";
    std::optional<std::string> bytes;
    try {
        bytes = base::readWholeFile(path, kLargestImport);
    } catch (const std::bad_alloc &) {
        return "there is not enough memory to read it";
    }
    if (!bytes) return std::string("it cannot be read: ") + std::strerror(errno);
    const std::span<const uint8_t> view(reinterpret_cast<const uint8_t *>(bytes->data()),
                                        bytes->size());
    if (looksLikeProfileJson(view)) {
        std::string error;
        auto file = storableProfileFromJson(*bytes, error);
        if (!file) return "its JSON is not a profile the keyboard can hold: " + error;
        if (!decodeProfileFile(*file, out)) return "its JSON does not make a whole profile file";
        return {};
    }
    if (std::string why = notAProfile(*bytes); !why.empty()) return why;
    // checkProfileHeader receives only a pointer, which is why notAProfile has already refused
    // anything shorter than kProfileTableSize.
    if (!checkProfileHeader(view.data())) return "its header is not a profile file's";
    // Once the header is good, a failed decode is reported as a file that was cut short.
    if (!decodeProfileFile(view, out))
        return "it is shorter than its header says (" + sizeText(bytes->size()) +
               "): the file was cut off";
    return {};
}

std::string ImportRefusal(const std::string &path, const std::string &reason) {
    return base::LangText("MAIN_PROMPT_INPORT") + " " + path + ": " + reason +
           ". Choose a profile file that Export or Dump wrote (.fwc or JSON).";
}

}  // namespace t44::storage
