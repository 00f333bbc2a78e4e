/*
 * Converts between the bytes of a profile file and a JSON document, with a byte-for-byte round
 * trip as the rule. toJson writes readable fields, leaves out values the reader would derive
 * anyway, and writes hex escapes for whatever profileFileToJson marks. profileFileToJson rebuilds
 * the bytes with fromJson, and when they differ it escapes the records, macros and text area that
 * did not come back, then tries again once. fromJson encodes a ProfileImage and then overlays the
 * raw records, header bytes and text area, sets the checksum at byte 31, and appends trailing
 * bytes. Every fault throws JsonFault with a dotted path, and readJson turns it into the error
 * text.
 */
#include "storage/ProfileJson.h"

#include <cstring>
#include <set>
#include <stdexcept>

#include "model/KeyNames.h"
#include "model/MacroText.h"
#include "model/StorableValues.h"
#include "model/Utf16.h"
#include "storage/ProfileStore.h"

namespace t44::storage {

using model::AssignmentType;
using model::KeyAssignment;

namespace {

constexpr size_t kMacroSize = model::kMacroRecordSizeInFile;

// A fault in the document: where it is and what is wrong.
struct JsonFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fault(const std::string &where, const std::string &what) {
    // An empty place gives the bare message; otherwise the result looks like "macros[2].cycles:
    // expected a number from 0 to 255".
    throw JsonFault(where.empty() ? what : where + ": " + what);
}

std::string toHex(const uint8_t *p, size_t n) {
    // Each byte becomes two lowercase digits, so 0xA3 gives "a3", and the string is twice the byte
    // count.
    static const char digits[] = "0123456789abcdef";
    std::string s(2 * n, '0');
    for (size_t i = 0; i < n; ++i) {
        s[2 * i] = digits[p[i] >> 4];
        s[2 * i + 1] = digits[p[i] & 15];
    }
    return s;
}

int hexDigit(char c) {
    // Both letter cases are accepted, although toHex only writes lowercase.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isZero(const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// --- typed access with the place in the document in every message ---

const Json &member(const Json &object, const char *name, const std::string &where) {
    auto it = object.find(name);
    // The field name goes into the message because `where` names only the enclosing object.
    if (it == object.end()) fault(where, std::string("the field \"") + name + "\" is missing");
    return *it;
}

std::string placeOf(const std::string &where, const std::string &name) {
    return where.empty() ? name : where + "." + name;
}

uint64_t unsignedOf(const Json &v, uint64_t most, const std::string &where) {
    // Floats, strings, booleans and null are refused here even when their value would fit.
    if (!v.is_number_integer()) fault(where, "expected a whole number");
    // Signed and unsigned storage are checked separately, so -1 with most 255 fails the lower
    // bound rather than wrapping to a large value.
    if (v.is_number_unsigned() ? v.get<uint64_t>() > most
                               : (v.get<int64_t>() < 0 || uint64_t(v.get<int64_t>()) > most))
        fault(where, "expected a number from 0 to " + std::to_string(most));
    return v.get<uint64_t>();
}

uint64_t unsignedField(const Json &object, const char *name, uint64_t most,
                       const std::string &where, std::optional<uint64_t> fallback = std::nullopt) {
    // The fallback is used only when the field is absent; a present null or string still faults.
    if (fallback && !object.contains(name)) return *fallback;
    return unsignedOf(member(object, name, where), most, placeOf(where, name));
}

const std::string &stringOf(const Json &v, const std::string &where) {
    if (!v.is_string()) fault(where, "expected a string");
    return v.get_ref<const std::string &>();
}

std::vector<uint8_t> hexOf(const Json &v, size_t size, const std::string &where,
                           bool anySize = false) {
    const std::string &s = stringOf(v, where);
    // The length must be even and, unless anySize, exactly two digits per byte. For example, size
    // 16 needs 32 characters.
    if (s.size() % 2 || (!anySize && s.size() != 2 * size))
        fault(where, anySize ? "expected bytes in hexadecimal"
                             : "expected " + std::to_string(size) + " bytes in hexadecimal");
    std::vector<uint8_t> out(s.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = hexDigit(s[2 * i]), lo = hexDigit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) fault(where, "expected hexadecimal digits");
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return out;
}

void expectObject(const Json &v, const std::string &where) {
    if (!v.is_object()) fault(where, "expected an object");
}

// --- assignments ---

struct TypeName {
    AssignmentType type;
    const char *name;
};
// Types missing from this table are written and read as plain numbers.
constexpr TypeName kTypeNames[] = {
    {AssignmentType::Default, "default"},   {AssignmentType::Disabled, "disabled"},
    {AssignmentType::Key, "key"},           {AssignmentType::LaunchProgram, "program"},
    {AssignmentType::Macro, "macro"},       {AssignmentType::StopMacro, "stop-macro"},
    {AssignmentType::TextBlock, "text"},    {AssignmentType::Multimedia, "media"},
    {AssignmentType::Function, "function"},
};

const char *typeName(uint16_t type) {
    for (const TypeName &t : kTypeNames)
        if (static_cast<uint16_t>(t.type) == type) return t.name;
    return nullptr;
}

bool carriesText(uint16_t type) {
    return type == uint16_t(AssignmentType::LaunchProgram) ||
           type == uint16_t(AssignmentType::TextBlock);
}

// In a block whose gKeyLabels is true, the default aux is model::GKeyLabel(index); otherwise it is
// 0.
uint16_t expectedAux(size_t index, bool labels) { return labels ? model::GKeyLabel(index) : 0; }

// Records for which this holds are left out of "keys", so they must come back as the same bytes
// from the table fromJson starts with.
bool isDefaultRecord(const KeyAssignment &r, size_t index, bool labels) {
    return r.type == 0 && r.code == 0 && r.selected == 0 && r.reserved == 0 &&
           r.aux == expectedAux(index, labels);
}

// Reads one "keys" entry into `record` and, for text records, the text into `texts`.
void assignmentFromJson(const Json &v, size_t index, size_t number, bool labels,
                        KeyAssignment &record, model::TextTable &texts, const std::string &where) {
    expectObject(v, where);
    const Json &typeValue = member(v, "type", where);
    uint16_t type;
    // The comma expression sets both the found name and the type; a number not in the table is
    // accepted as given, up to 0xFFFF.
    if (typeValue.is_string()) {
        const char *found = nullptr;
        for (const TypeName &t : kTypeNames)
            if (typeValue.get_ref<const std::string &>() == t.name)
                found = t.name, type = uint16_t(t.type);
        if (!found)
            fault(placeOf(where, "type"), "unknown type \"" + typeValue.get<std::string>() + "\"");
    } else {
        type = static_cast<uint16_t>(unsignedOf(typeValue, 0xFFFF, placeOf(where, "type")));
    }
    // The record is reset so that fields not named in the entry fall back to zero and the implied
    // aux.
    record = KeyAssignment{};
    record.type = type;
    record.aux = expectedAux(index, labels);
    switch (static_cast<AssignmentType>(type)) {
    case AssignmentType::Key: {
        const std::string &name = stringOf(member(v, "target", where), placeOf(where, "target"));
        auto code = model::KeyCodeFromName(name);
        if (!code) fault(placeOf(where, "target"), "no key is named \"" + name + "\"");
        record.code = *code;
        break;
    }
    case AssignmentType::Macro:
        record.code = static_cast<uint32_t>(unsignedField(v, "macro", 0xFFFFFFFF, where));
        // "repeat" is the play count the editor stores with the key; files written before
        // it was limited to counts may carry a G-key label there, which still reads as aux.
        if (v.contains("repeat"))
            record.aux = static_cast<uint16_t>(unsignedField(v, "repeat", 0xFFFF, where));
        break;
    case AssignmentType::Multimedia: {
        const Json &media = member(v, "media", where);
        if (media.is_string()) {
            auto i = model::MediaIndexFromName(media.get<std::string>());
            if (!i)
                fault(placeOf(where, "media"),
                      "no multimedia key is named \"" + media.get<std::string>() + "\"");
            record.code = *i;
        } else {
            record.code =
                static_cast<uint32_t>(unsignedOf(media, 0xFFFFFFFF, placeOf(where, "media")));
        }
        break;
    }
    case AssignmentType::Function:
        record.code = static_cast<uint32_t>(unsignedField(v, "function", 0xFFFFFFFF, where));
        break;
    // Every other type, named or only numbered, reads no field of its own here.
    default: break;
    }
    // "text" is read only for types that carry text and is ignored on any other type.
    if (carriesText(type) && v.contains("text"))
        texts.set(number, model::utf8ToUtf16(stringOf(v["text"], placeOf(where, "text"))));
    // An explicit "code" or "aux" is read after the type's own fields and overrides what they
    // derived.
    if (v.contains("code"))
        record.code = static_cast<uint32_t>(unsignedField(v, "code", 0xFFFFFFFF, where));
    if (v.contains("aux"))
        record.aux = static_cast<uint16_t>(unsignedField(v, "aux", 0xFFFF, where));
    // Both default to 0, matching assignmentToJson, which writes them only when nonzero.
    record.selected = static_cast<uint32_t>(unsignedField(v, "selected", 0xFFFFFFFF, where, 0));
    record.reserved = static_cast<uint32_t>(unsignedField(v, "reserved", 0xFFFFFFFF, where, 0));
}

// --- macros ---

Json macroToJson(const model::MacroRecord &m) {
    Json j;
    j["id"] = m.id;
    j["name"] = model::utf16ToUtf8(m.nameView());
    j["cycles"] = m.cycles;
    auto text = model::formatMacroText(m.usedActions());
    j["actions"] = text ? *text : std::string();
    if (m.isNew) j["new"] = m.isNew;
    return j;
}

model::MacroRecord macroFromJson(const Json &v, const std::string &where) {
    expectObject(v, where);
    model::MacroRecord m;
    // "raw" wins: the whole record is copied from its hex, and the readable fields beside it are
    // not read.
    if (v.contains("raw")) {
        const auto raw = hexOf(v["raw"], kMacroSize, placeOf(where, "raw"));
        std::memcpy(&m, raw.data(), kMacroSize);
        return m;
    }
    m.id = static_cast<uint16_t>(unsignedField(v, "id", 0xFFFF, where));
    const std::u16string name =
        model::utf8ToUtf16(stringOf(member(v, "name", where), placeOf(where, "name")));
    if (name.size() > model::kMaxMacroNameLength)
        fault(placeOf(where, "name"), *model::macroNameProblem(name));
    m.setName(name);
    // An absent "cycles" reads as 1 and an absent "new" as 0.
    m.cycles = static_cast<uint8_t>(unsignedField(v, "cycles", 255, where, 1));
    m.isNew = static_cast<uint16_t>(unsignedField(v, "new", 0xFFFF, where, 0));
    std::string error;
    const std::string &text = stringOf(member(v, "actions", where), placeOf(where, "actions"));
    auto actions = model::parseMacroText(text, model::MacroTextRules::Recorded, error);
    if (!actions) fault(placeOf(where, "actions"), error);
    m.actionCount = static_cast<uint16_t>(actions->size());
    // The actions are copied into m.actions, and actionCount records how many of them are in use.
    std::copy(actions->begin(), actions->end(), m.actions.begin());
    return m;
}

// --- the whole file ---

// Raw escapes chosen by the writer for bytes the readable fields do not give back.
struct Escapes {
    std::set<size_t> records;
    std::set<size_t> macros;
    bool textArea = false;
};

bool labelsOfBlock(const model::AssignmentTable &table, int profile) {
    int labelled = 0, bare = 0;
    // Records holding a macro are skipped, because their aux can hold a play count instead of a
    // label.
    for (size_t i = model::kGKeyRecord; i < model::kGKeyRecord + model::kGKeyRecordCount; ++i) {
        const KeyAssignment &r = table.record(profile, i);
        if (r.type == uint16_t(AssignmentType::Macro)) continue;
        if (r.aux == model::GKeyLabel(i)) ++labelled;
        else if (r.aux == 0) ++bare;
    }
    // This is a vote: 3 labelled against 3 bare gives true, and an aux that is neither counts for
    // no side.
    return labelled >= bare;
}

Json toJson(std::span<const uint8_t> bytes, const model::ProfileImage &image,
            const Escapes &escapes) {
    const model::AssignmentTable &table = *image.assignments;
    const uint8_t *h = bytes.data();
    Json j;
    j["format"] = kProfileJsonFormat;
    j["version"] = kProfileJsonVersion;
    // Bytes 32 to 63 of the header are written whole as "device"; fromJson copies them back to the
    // same place.
    j["device"] = toHex(h + 32, 32);
    // The "header" object is written only when flag byte 30 or reserved bytes 20 to 29 are
    // nonzero, since fromJson leaves both zero without it.
    if (h[30] != 0 || !isZero(h + 20, 10)) {
        Json header;
        if (h[30] != 0) header["flag"] = h[30];
        if (!isZero(h + 20, 10)) header["reserved"] = toHex(h + 20, 10);
        j["header"] = header;
    }
    Json records = Json::object();
    Json profiles = Json::array();
    for (int p = 0; p < int(model::kProfileCount); ++p) {
        const bool labels = labelsOfBlock(table, p);
        Json keys = Json::object();
        for (size_t i = 0; i < model::kRecordsPerBlock; ++i) {
            const size_t number = model::recordNumber(p, i);
            const KeyAssignment &r = table.records[number];
            const std::string name = model::RecordShortName(i);
            // An escaped record, or a nonzero record that has no short name, goes into "records"
            // as 16 hex bytes. A named record that is not default goes into "keys".
            if (escapes.records.count(number) ||
                (name.empty() && !isZero(reinterpret_cast<const uint8_t *>(&r), 16)))
                records[std::to_string(number)] = toHex(reinterpret_cast<const uint8_t *>(&r), 16);
            else if (!name.empty() && !isDefaultRecord(r, i, labels))
                keys[name] = assignmentToJson(i, r, image.texts, number, labels);
        }
        profiles.push_back(Json{{"profile", p + 1}, {"gKeyLabels", labels}, {"keys", keys}});
    }
    j["profiles"] = profiles;
    Json macros = Json::array();
    for (size_t i = 0; i < image.macros.size(); ++i) {
        Json m = macroToJson(image.macros[i]);
        // The escaped macro keeps its readable fields beside "raw", but the reader uses only
        // "raw".
        if (escapes.macros.count(i))
            m["raw"] = toHex(reinterpret_cast<const uint8_t *>(&image.macros[i]), kMacroSize);
        macros.push_back(m);
    }
    j["macros"] = macros;
    // Block 3 and the records no name reaches.
    for (size_t n = 3 * model::kRecordsPerBlock; n < model::kAssignmentRecords; ++n) {
        const uint8_t *r = reinterpret_cast<const uint8_t *>(&table.records[n]);
        if (!isZero(r, 16) || escapes.records.count(n)) records[std::to_string(n)] = toHex(r, 16);
    }
    if (!records.empty()) j["records"] = records;
    // The text area's size is bytes 16 to 19, read little-endian.
    const uint32_t textSize = uint32_t(h[16] | h[17] << 8 | h[18] << 16 | uint32_t(h[19]) << 24);
    // The text area starts right after the macros; for example, with two macros it starts at
    // kProfileTableSize + 2 * kMacroSize.
    const size_t textStart = kProfileTableSize + image.macros.size() * kMacroSize;
    if (escapes.textArea) j["textArea"] = toHex(h + textStart, textSize);
    // Bytes after the text area are kept as hex so that the round trip can give them back.
    if (bytes.size() > textStart + textSize)
        j["trailing"] = toHex(h + textStart + textSize, bytes.size() - textStart - textSize);
    return j;
}

void put32(uint8_t *p, uint32_t v) {
    // Little-endian order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> fromJson(const Json &j) {
    expectObject(j, "");
    const std::string &format = stringOf(member(j, "format", ""), "format");
    if (format != kProfileJsonFormat)
        fault("format", "expected \"" + std::string(kProfileJsonFormat) + "\"");
    if (unsignedField(j, "version", 0xFFFF, "") != kProfileJsonVersion)
        fault("version", "this program reads version " + std::to_string(kProfileJsonVersion));

    model::ProfileImage image;
    image.assignments = std::make_unique<model::AssignmentTable>();
    model::AssignmentTable &table = *image.assignments;
    const auto device = hexOf(member(j, "device", ""), 32, "device");
    // The device bytes go straight into the header the encoder will write, at the offset toJson
    // read them from.
    std::memcpy(table.header.data() + 32, device.data(), 32);

    const Json &profiles = member(j, "profiles", "");
    if (!profiles.is_array() || profiles.size() != model::kProfileCount)
        fault("profiles", "expected an array of 3 profiles");
    for (size_t p = 0; p < model::kProfileCount; ++p) {
        const std::string where = "profiles[" + std::to_string(p) + "]";
        const Json &profile = profiles[p];
        expectObject(profile, where);
        // Each entry must state its own number, 1 to 3 in order, so swapped profiles are refused
        // rather than quietly exchanged.
        if (unsignedField(profile, "profile", 3, where) != p + 1)
            fault(placeOf(where, "profile"), "expected " + std::to_string(p + 1));
        const Json &labelsValue = member(profile, "gKeyLabels", where);
        if (!labelsValue.is_boolean())
            fault(placeOf(where, "gKeyLabels"), "expected true or false");
        const bool labels = labelsValue.get<bool>();
        // The G-key auxes are set for the whole block before "keys" is read, so G keys that were
        // left out get the label that toJson assumed.
        for (size_t i = model::kGKeyRecord; i < model::kGKeyRecord + model::kGKeyRecordCount; ++i)
            table.record(int(p), i).aux = expectedAux(i, labels);
        const Json &keys = member(profile, "keys", where);
        expectObject(keys, placeOf(where, "keys"));
        std::set<size_t> seen;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            const std::string at = placeOf(where, "keys." + it.key());
            auto index = model::RecordIndexFromName(it.key());
            if (!index) fault(at, "no key is named \"" + it.key() + "\"");
            // Names are already unique in each object after parseStrict, so this catches two
            // different names that resolve to one record.
            if (!seen.insert(*index).second) fault(at, "the key is named twice");
            const size_t number = model::recordNumber(int(p), *index);
            assignmentFromJson(it.value(), *index, number, labels, table.records[number],
                               image.texts, at);
        }
    }

    const Json &macros = member(j, "macros", "");
    if (!macros.is_array()) fault("macros", "expected an array");
    if (macros.size() > model::kMaxMacros)
        fault("macros", "more than " + std::to_string(model::kMaxMacros) + " macros");
    for (size_t i = 0; i < macros.size(); ++i)
        image.macros.push_back(macroFromJson(macros[i], "macros[" + std::to_string(i) + "]"));

    std::optional<std::vector<uint8_t>> textArea;
    if (j.contains("textArea")) {
        textArea = hexOf(j["textArea"], 0, "textArea", true);
        // The decoded texts are dropped, so the hex appended after encoding is the only text area.
        image.texts.clearAll();
    }
    std::vector<uint8_t> out = encodeProfileFile(image);
    if (textArea) {
        out.insert(out.end(), textArea->begin(), textArea->end());
        // With a raw text area, the size at offset 8 and the text size at offset 16 are patched to
        // match the longer file.
        put32(out.data() + 8, static_cast<uint32_t>(out.size()));
        put32(out.data() + 16, static_cast<uint32_t>(textArea->size()));
    }
    if (j.contains("records")) {
        const Json &records = j["records"];
        expectObject(records, "records");
        for (auto it = records.begin(); it != records.end(); ++it) {
            const std::string at = "records." + it.key();
            size_t n = 0;
            // The key must be one to four digits, which also keeps stoul from overflowing; "0042"
            // reads as record 42 and "5000" is refused.
            if (it.key().empty() || it.key().size() > 4 ||
                it.key().find_first_not_of("0123456789") != std::string::npos ||
                (n = std::stoul(it.key())) >= model::kAssignmentRecords)
                fault(at, "expected a record number from 0 to 2047");
            const auto raw = hexOf(it.value(), 16, at);
            // Raw records are written after encoding, so they replace whatever the encoder wrote
            // there, text offsets included.
            std::memcpy(out.data() + model::recordOffset(0, n), raw.data(), 16);
        }
    }
    if (j.contains("header")) {
        const Json &header = j["header"];
        expectObject(header, "header");
        out[30] = static_cast<uint8_t>(unsignedField(header, "flag", 255, "header", 0));
        if (header.contains("reserved")) {
            const auto reserved = hexOf(header["reserved"], 10, "header.reserved");
            std::memcpy(out.data() + 20, reserved.data(), 10);
        }
    }
    // The checksum is computed after every header and record patch above, so it covers them; the
    // trailing bytes are appended only afterwards.
    out[31] = model::profileHeaderChecksum(out.data());
    if (j.contains("trailing")) {
        const auto trailing = hexOf(j["trailing"], 0, "trailing", true);
        out.insert(out.end(), trailing.begin(), trailing.end());
    }
    return out;
}

// Refuses the first value of a profile file the keyboard would not hold as given.
void checkStorable(const std::vector<uint8_t> &file) {
    model::ProfileImage image;
    if (!decodeProfileFile(file, image)) fault("", "not a profile file that can be read");
    for (int p = 0; p < int(model::kProfileCount); ++p)
        for (size_t i = 0; i < model::kRecordsPerBlock; ++i) {
            const auto problem =
                model::assignmentProblem(image.assignments->record(p, i), image.macros);
            // Only the first problem is reported, and its path points at the field the user would
            // edit: under "keys" for named records, or under "records" by number.
            if (!problem) continue;
            const std::string name = model::RecordShortName(i);
            fault(name.empty()
                      ? "records." + std::to_string(model::recordNumber(p, i))
                      : "profiles[" + std::to_string(p) + "].keys." + name + "." + problem->field,
                  problem->text);
        }
    for (size_t i = 0; i < image.macros.size(); ++i)
        if (const auto problem = model::macroProblem(image.macros[i]))
            fault("macros[" + std::to_string(i) + "]." + problem->field, problem->text);
}

// Parses JSON text and refuses a name that appears twice in one object, which the
// parser itself would quietly resolve by keeping the last.
Json parseStrict(std::string_view text) {
    // Each open object pushes its own set of names and pops it when it closes, so the same name in
    // two different objects is allowed.
    std::vector<std::set<std::string>> open;
    std::string duplicate;
    Json::parser_callback_t check = [&](int, Json::parse_event_t event, Json &parsed) {
        if (event == Json::parse_event_t::object_start) {
            open.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            if (!open.empty()) open.pop_back();
        } else if (event == Json::parse_event_t::key && !open.empty()) {
            const std::string &name = parsed.get_ref<const std::string &>();
            // Only the first duplicate is kept, and the parse runs on to the end before it is
            // reported.
            if (!open.back().insert(name).second && duplicate.empty()) duplicate = name;
        }
        return true;
    };
    Json j;
    try {
        j = Json::parse(text.begin(), text.end(), check);
    } catch (const Json::parse_error &e) {
        std::string why = e.what();
        // The part before "parse error" is dropped, so the message begins with the parser's own
        // wording.
        if (auto colon = why.find("parse error"); colon != std::string::npos)
            why = why.substr(colon);
        fault("", "not JSON: " + why);
    }
    if (!duplicate.empty()) fault("", "the name \"" + duplicate + "\" appears twice in one object");
    return j;
}

// A profile file from JSON text; `storable`: only values the keyboard holds as given.
std::optional<std::vector<uint8_t>> readJson(std::string_view text, std::string &error,
                                             bool storable) {
    try {
        std::vector<uint8_t> file = fromJson(parseStrict(text));
        if (storable) checkStorable(file);
        return file;
    } catch (const JsonFault &e) {
        error = e.what();
    } catch (const Json::exception &e) {
        error = e.what();
    } catch (const std::bad_alloc &) {
        error = "not enough memory";
    }
    return std::nullopt;
}

}  // namespace

bool looksLikeProfileJson(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) {
        // An empty span or one that is all whitespace gives false, as does a leading byte-order
        // mark.
        if (b == ' ' || b == '\t' || b == '\n' || b == '\r') continue;
        return b == '{';
    }
    return false;
}

Json assignmentToJson(size_t index, const KeyAssignment &r, const model::TextTable &texts,
                      size_t number, bool labels) {
    Json j;
    const char *name = typeName(r.type);
    // A type missing from kTypeNames is written as its number, which assignmentFromJson accepts.
    j["type"] = name ? Json(name) : Json(r.type);
    uint32_t impliedCode = 0;
    uint16_t impliedAux = expectedAux(index, labels);
    switch (static_cast<AssignmentType>(r.type)) {
    case AssignmentType::Key:
        j["target"] = model::KeyTextName(static_cast<model::KeyCode>(r.code));
        // A code above 0xFFFF implies 0, so it is always written out as an explicit "code" below.
        impliedCode = r.code <= 0xFFFF ? r.code : 0;
        break;
    case AssignmentType::Macro:
        j["macro"] = r.code;
        // Only a play count is shown as one; a G key's label stays in "aux" (or implied).
        if (r.aux >= 1 && r.aux <= 255) {
            j["repeat"] = r.aux;
            impliedAux = r.aux;
        }
        impliedCode = r.code;
        break;
    case AssignmentType::Multimedia:
        if (r.code < model::kConsumerKeyCount)
            j["media"] = model::KeyShortName(model::ConsumerKeyTable[r.code].code);
        else j["media"] = r.code;
        impliedCode = r.code;
        break;
    case AssignmentType::Function:
        j["function"] = r.code;
        impliedCode = r.code;
        break;
    default: break;
    }
    const bool hasText = carriesText(r.type) && texts.hasText(number);
    if (hasText) j["text"] = model::utf16ToUtf8(texts[number].text);
    // A text record's code is its text's place in the file, written there when the file
    // is put together.
    if (r.code != impliedCode && !hasText) j["code"] = r.code;
    if (r.aux != impliedAux) j["aux"] = r.aux;
    if (r.selected) j["selected"] = r.selected;
    if (r.reserved) j["reserved"] = r.reserved;
    return j;
}

std::optional<std::string> profileFileToJson(std::span<const uint8_t> bytes, std::string &error) {
    model::ProfileImage image;
    if (!decodeProfileFile(bytes, image)) {
        error = "not a profile file that can be read";
        return std::nullopt;
    }
    try {
        Escapes escapes;
        Json j = toJson(bytes, image, escapes);
        std::vector<uint8_t> back = fromJson(j);
        // The first pass has no escapes, so a file whose fields all come back gives the plain
        // readable form.
        if (back.size() == bytes.size() && std::equal(back.begin(), back.end(), bytes.begin()))
            return j.dump(2) + "\n";

        // Escape what did not come back: records, macros, and the text area with every
        // record that points into it.
        const size_t macroEnd = kProfileTableSize + image.macros.size() * kMacroSize;
        for (size_t n = 0; n < model::kAssignmentRecords; ++n) {
            const size_t at = model::recordOffset(0, n);
            // Each 16-byte record is compared at its file offset, and the ones that differ become
            // raw "records" entries.
            if (std::memcmp(back.data() + at, bytes.data() + at, 16) != 0)
                escapes.records.insert(n);
        }
        for (size_t i = 0; i < image.macros.size(); ++i) {
            const size_t at = kProfileTableSize + i * kMacroSize;
            if (std::memcmp(back.data() + at, bytes.data() + at, kMacroSize) != 0)
                escapes.macros.insert(i);
        }
        // The size check comes first, so memcmp never reads past the end of either buffer. Any
        // difference after the macros escapes the whole text area.
        if (back.size() != bytes.size() ||
            std::memcmp(back.data() + macroEnd, bytes.data() + macroEnd, back.size() - macroEnd) !=
                0) {
            escapes.textArea = true;
            // Every text-carrying record is escaped along with the text area, because its code
            // points into that area.
            for (size_t n = 0; n < model::kAssignmentRecords; ++n)
                if (carriesText(image.assignments->records[n].type)) escapes.records.insert(n);
        }
        j = toJson(bytes, image, escapes);
        back = fromJson(j);
        if (back.size() == bytes.size() && std::equal(back.begin(), back.end(), bytes.begin()))
            return j.dump(2) + "\n";
        // When the second pass still differs, nothing is returned and only this error is given.
        error = "the file cannot be written as JSON that gives back its bytes";
    } catch (const JsonFault &e) {
        error = e.what();
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> profileFileFromJson(std::string_view text, std::string &error) {
    // Without the storability check, a file that decodes is returned even if the keyboard would
    // not hold some of its values.
    return readJson(text, error, false);
}

std::optional<std::vector<uint8_t>> storableProfileFromJson(std::string_view text,
                                                            std::string &error) {
    return readJson(text, error, true);
}

}  // namespace t44::storage
