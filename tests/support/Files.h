#pragma once
// Files for tests that read and write what the program keeps on disk: a file's bytes read
// and written whole, and the empty profile (every record unassigned, no macros, no texts)
// as an image and as the file the program writes for it.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/ConfigImage.h"
#include "model/KeyAssignment.h"
#include "storage/ProfileStore.h"

namespace t44::test {

// The whole file; empty when there is no regular file to read (missing, a folder).
inline std::vector<uint8_t> readFile(const std::string &path) {
    if (!std::filesystem::is_regular_file(path)) return {};
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's content with `bytes`, creating it when it is not there.
inline void writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A macro named `name` with `actions` actions: presses and releases of A, 20 ms apart more
// with each action.
inline model::MacroRecord sampleMacro(std::u16string_view name, uint16_t id, uint16_t actions) {
    model::MacroRecord m;
    m.setName(name);
    m.id = id;
    m.actionCount = actions;
    for (uint16_t i = 0; i < actions; ++i)
        m.actions[i] = {20u * i, 0x1E, static_cast<uint16_t>(i % 2)};
    return m;
}

inline model::ProfileImage emptyProfileImage() {
    model::ProfileImage image;
    image.assignments = std::make_unique<model::AssignmentTable>();
    model::makeEmptyAssignmentTable(*image.assignments);
    return image;
}

// A macro record with these fields, the rest 0.
inline model::MacroRecord macroRecord(std::u16string_view name, uint16_t id,
                                      std::vector<model::MacroAction> actions, uint8_t cycles = 1) {
    model::MacroRecord m;
    m.setName(name);
    m.id = id;
    m.cycles = cycles;
    m.actionCount = static_cast<uint16_t>(actions.size());
    std::copy(actions.begin(), actions.end(), m.actions.begin());
    return m;
}

// `text` with its first `from` replaced by `to`; throws (failing the test) when there is
// no `from` in it.
inline std::string replacedOnce(std::string text, const std::string &from, const std::string &to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) throw std::invalid_argument("not in the text: " + from);
    return text.replace(at, from.size(), to);
}

// The same, written to `path`; the path.
inline std::string writeEdited(const std::string &path, const std::string &text,
                               const std::string &from, const std::string &to) {
    const std::string edited = replacedOnce(text, from, to);
    writeFile(path, std::vector<uint8_t>(edited.begin(), edited.end()));
    return path;
}

inline std::vector<uint8_t> emptyProfileFile() {
    model::ProfileImage image = emptyProfileImage();
    return storage::encodeProfileFile(image);
}

}  // namespace t44::test
