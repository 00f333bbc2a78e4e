// Any bytes through the JSON form of profile files, two ways chosen by the first byte:
//   odd    the rest as JSON text: reading it never crashes and either refuses it with a
//          one-line reason or gives a profile file that itself goes to JSON and back to
//          the same bytes; what validate and import accept of it (storableProfileFromJson)
//          is also accepted as a form, and the keyboard keeps it unchanged
//          (StoredUnchanged.h)
//   even   the rest as a profile file (ProfileFileInput.h): every file that validates
//          and loads goes to JSON and back to the same bytes

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ProfileFileInput.h"
#include "StoredUnchanged.h"
#include "storage/ProfileJson.h"
#include "storage/ProfileStore.h"
#include "support/FuzzCheck.h"

using namespace t44;
using t44::test::check;

namespace {

void checkRoundTrip(const std::vector<uint8_t> &file) {
    std::string error;
    auto json = storage::profileFileToJson(file, error);
    check(json.has_value());
    auto back = storage::profileFileFromJson(*json, error);
    check(back.has_value() && *back == file);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    profile_fuzz::setUp();
    if (size == 0) return 0;
    if (data[0] & 1) {
        const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
        std::string error, storableError;
        auto file = storage::profileFileFromJson(text, error);
        auto storable = storage::storableProfileFromJson(text, storableError);
        check(!storableError.empty() || storable.has_value());
        check(storableError.find('\n') == std::string::npos);
        if (storable) {
            check(file.has_value() && *file == *storable);
            model::ProfileImage held;
            check(storage::decodeProfileFile(*storable, held));
            std::string what;
            check(test::storedUnchanged(held, what));
        }
        if (!file) {
            check(!error.empty() && error.find('\n') == std::string::npos);
            return 0;
        }
        model::ProfileImage image;
        check(storage::decodeProfileFile(*file, image));
        checkRoundTrip(*file);
        return 0;
    }
    const std::vector<uint8_t> file = profile_fuzz::fileFrom(data + 1, size - 1);
    model::ProfileImage image;
    if (!storage::checkProfileHeader(file.data()) || !storage::decodeProfileFile(file, image))
        return 0;
    checkRoundTrip(file);
    return 0;
}
