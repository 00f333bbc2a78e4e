#pragma once
// The fixed tables of the lighting preview: the order in which it walks the key buttons,
// its colour and level tables, and the key shapes of the ring effect (18) and of the
// scripted demonstration (14). Everything is constexpr so the lengths and the values the
// animations rely on are checked when the program is compiled.

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/LightData.h"

namespace t44::model {

// ---- Keys ----

inline constexpr int kPreviewKeys = 106;
inline constexpr uint8_t kNoSlot = 126;  // previewSlot of a control that has none
inline constexpr uint16_t kNoPreviewKey = 255;  // an empty place in the shape tables

// The 106 key buttons the preview tints (control ids): a spiral from the top-right key
// along the edges inward. It holds the Fn button 1174 and not the right Windows key 1087,
// which has no cell in the key grid either.
inline constexpr std::array<uint16_t, kPreviewKeys> previewOrder = {
    1093, 1092, 1091, 1028, 1027, 1026, 1025, 1024, 1023, 1015, 1014, 1013, 1012, 1011, 1010, 1022,
    1029, 1056, 1069, 1082, 1083, 1084, 1085, 1090, 1086, 1174, 1088, 1089, 1100, 1101, 1102, 1120,
    1119, 1118, 1111, 1107, 1106, 1105, 1104, 1096, 1095, 1094, 1043, 1041, 1040, 1039, 1038, 1037,
    1036, 1035, 1034, 1033, 1032, 1031, 1030, 1044, 1058, 1222, 1071, 1072, 1073, 1074, 1075, 1076,
    1077, 1078, 1079, 1080, 1223, 1081, 1103, 1115, 1116, 1117, 1114, 1110, 1109, 1108, 1099, 1098,
    1097, 1042, 1055, 1054, 1053, 1052, 1051, 1050, 1049, 1048, 1047, 1046, 1045, 1059, 1060, 1061,
    1062, 1063, 1064, 1065, 1066, 1067, 1068, 1070, 1112, 1113};

// The slot of a control id: its place in previewOrder, which indexes every per-key state
// of the preview and the colours of a PreviewFrame. kNoSlot for any other id.
constexpr uint8_t previewSlot(int controlId) {
    if (controlId <= 255) return kNoSlot;
    for (size_t i = 0; i < previewOrder.size(); ++i)
        if (previewOrder[i] == controlId) return static_cast<uint8_t>(i);
    return kNoSlot;
}

// ---- Colours ----

namespace preview_detail {
inline constexpr std::array<uint8_t, 32> Rising = {
    1,  3,  5,  7,   10,  14,  18,  22,  26,  32,  38,  44,  50,  57,  65,  73,
    81, 89, 99, 109, 119, 129, 140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
inline constexpr std::array<uint8_t, 32> Falling = {
    248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124, 114, 104, 94, 85, 77,
    69,  61,  53,  47,  41,  35,  29,  24,  20,  16,  12,  8,   6,   4,  2,  0};

constexpr std::array<Colour, 192> makeRainbow() {
    std::array<Colour, 192> t{};
    for (int i = 0; i < 32; ++i) {
        const int r = Rising[static_cast<size_t>(i)], f = Falling[static_cast<size_t>(i)];
        t[static_cast<size_t>(i)] = makeColour(255, r, 0);
        t[static_cast<size_t>(32 + i)] = makeColour(f, 255, 0);
        t[static_cast<size_t>(64 + i)] = makeColour(0, 255, r);
        t[static_cast<size_t>(96 + i)] = makeColour(0, f, 255);
        t[static_cast<size_t>(128 + i)] = makeColour(r, 0, 255);
        t[static_cast<size_t>(160 + i)] = makeColour(255, 0, f);
    }
    return t;
}

// A table whose second half is its first half in reverse order.
template <size_t N>
constexpr std::array<uint8_t, 2 * N> mirrored(const std::array<uint8_t, N> &half) {
    std::array<uint8_t, 2 * N> t{};
    for (size_t i = 0; i < N; ++i) t[i] = t[2 * N - 1 - i] = half[i];
    return t;
}

inline constexpr std::array<uint8_t, 48> Wave96Half = {
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};
inline constexpr std::array<uint8_t, 64> Wave128Half = {
    3,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  16,  18,  20,
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};
// Indices 0..80 of Pulse129; the rest is 0.
inline constexpr std::array<uint8_t, 81> PulseStart = {
    0,   4,   8,   14,  22,  33,  45,  61,  77,  94,  114, 134, 158, 182, 206, 234, 255,
    248, 241, 234, 227, 220, 213, 206, 200, 194, 188, 182, 176, 170, 164, 158, 152, 146,
    140, 134, 129, 124, 119, 114, 109, 104, 99,  94,  89,  85,  81,  77,  73,  69,  65,
    61,  57,  53,  49,  45,  42,  39,  36,  33,  30,  27,  24,  22,  20,  18,  16,  14,
    12,  10,  9,   8,   7,   6,   5,   4,   3,   2,   2,   1,   0};

constexpr std::array<uint8_t, 129> makePulse() {
    std::array<uint8_t, 129> t{};
    for (size_t i = 0; i < PulseStart.size(); ++i) t[i] = PulseStart[i];
    return t;
}
}  // namespace preview_detail

// 192 colours in six segments of 32: red rising to yellow, to green, to cyan, to blue, to
// magenta, back towards red. Entry 0 is nearly pure red, 64 green, 128 blue.
inline constexpr std::array<Colour, 192> RainbowTable = preview_detail::makeRainbow();

// The colour numbers (0..255) of the reactive effects: entry i is RainbowTable[i mod 192].
inline constexpr std::array<Colour, 256> ColourTable256 = [] {
    std::array<Colour, 256> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = RainbowTable[i % RainbowTable.size()];
    return t;
}();

// Level tables: multipliers 0..255 for scaled().
inline constexpr std::array<uint8_t, 96> Wave96 =
    preview_detail::mirrored(preview_detail::Wave96Half);
inline constexpr std::array<uint8_t, 128> Wave128 =
    preview_detail::mirrored(preview_detail::Wave128Half);
inline constexpr std::array<uint8_t, 129> Pulse129 = preview_detail::makePulse();

static_assert(RainbowTable[0] == makeColour(255, 1, 0));
static_assert(RainbowTable[31] == makeColour(255, 255, 0) &&
              RainbowTable[62] == makeColour(2, 255, 0));
static_assert(RainbowTable[64] == makeColour(0, 255, 1));
static_assert(RainbowTable[128] == makeColour(1, 0, 255));
static_assert(RainbowTable[191] == makeColour(255, 0, 0));
static_assert(ColourTable256[200] == RainbowTable[8]);
static_assert(Wave96[0] == 22 && Wave96[47] == 255 && Wave96[48] == 255 && Wave96[95] == 22);
static_assert(Wave128[0] == 3 && Wave128[63] == 255 && Wave128[64] == 255 && Wave128[127] == 3);
static_assert(Pulse129[16] == 255 && Pulse129[17] == 248 && Pulse129[36] == 129);
static_assert(Pulse129[78] == 2 && Pulse129[79] == 1 && Pulse129[80] == 0 && Pulse129[128] == 0);

// ---- Shapes ----

// Effect 18: twelve rings around the key 1052 (O), innermost first, 12 places each.
inline constexpr int kRings = 12;
inline constexpr std::array<std::array<uint16_t, 12>, kRings> RingTable = [] {
    constexpr uint16_t _ = kNoPreviewKey;
    return std::array<std::array<uint16_t, 12>, kRings>{{
        {1052, _, _, _, _, _, _, _, _, _, _, _},
        {1038, 1051, 1065, 1066, 1053, 1039, _, _, _, _, _, _},
        {1024, 1037, 1050, 1064, 1077, 1078, 1079, 1067, 1054, 1040, _, _},
        {1023, 1036, 1049, 1063, 1076, 1086, 1080, 1068, 1055, 1041, 1025, _},
        {1015, 1035, 1048, 1062, 1075, 1174, 1223, 1070, 1042, 1043, 1026, 1027},
        {1014, 1034, 1047, 1061, 1074, 1090, 1081, 1088, 1089, 1097, 1094, 1028},
        {1013, 1033, 1046, 1060, 1073, 1100, 1103, 1098, 1095, 1091, _, _},
        {1012, 1032, 1045, 1059, 1072, 1101, 1102, 1099, 1096, 1093, 1092, _},
        {1011, 1031, 1044, 1058, 1071, 1085, 1115, 1112, 1108, 1104, _, _},
        {1010, 1030, 1056, 1069, 1082, 1084, 1120, 1116, 1113, 1109, 1105, 1222},
        {1022, 1029, 1083, 1119, 1117, 1114, 1110, 1106, _, _, _, _},
        {1118, 1111, 1107, _, _, _, _, _, _, _, _, _},
    }};
}();

// Effect 14, path phase: 20 steps of up to six keys lit together. Some steps name a key
// twice; the key then takes the later colour.
inline constexpr int kScriptPathSteps = 20;
inline constexpr std::array<std::array<uint16_t, 6>, kScriptPathSteps> ScriptPath = [] {
    constexpr uint16_t _ = kNoPreviewKey;
    return std::array<std::array<uint16_t, 6>, kScriptPathSteps>{{
        {1022, 1118, _, _, _, _},
        {1010, 1119, _, _, _, _},
        {1011, 1120, _, _, _, _},
        {1012, 1102, 1029, 1118, _, _},
        {1013, 1101, 1030, 1117, _, _},
        {1014, 1100, 1031, 1116, _, _},
        {1015, 1089, 1032, 1115, 1056, 1111},
        {1023, 1088, 1033, 1103, 1044, 1114},
        {1024, 1174, 1034, 1081, 1045, 1113},
        {1025, 1086, 1035, 1080, 1046, 1112},
        {1041, 1078, 1036, 1079, 1047, _},
        {1055, 1065, 1037, 1078, 1048, _},
        {1068, 1051, 1038, 1065, 1049, 1070},
        {1080, 1038, 1039, 1051, 1050, 1068},
        {1079, 1039, 1053, 1038, 1051, 1067},
        {1078, 1040, 1066, 1039, 1052, 1066},
        {1065, 1041, 1065, 1053, 1053, 1065},
        {1051, 1055, 1051, 1066, 1054, _},
        {1038, 1068, _, _, _, _},
        {1039, 1080, _, _, _, _},
    }};
}();

// Effect 14, pairs phase: two keys lit together.
inline constexpr int kScriptPairs = 16;
// clang-format off
inline constexpr std::array<std::array<uint16_t, 2>, kScriptPairs> ScriptPairs = {{
    {1038, 1080}, {1039, 1079}, {1040, 1078}, {1041, 1065}, {1055, 1051}, {1068, 1038},
    {1080, 1039}, {1079, 1040}, {1078, 1041}, {1065, 1055}, {1051, 1068}, {1052, 1067},
    {1053, 1066}, {1054, 1052}, {1067, 1053}, {1066, 1054},
}};
// clang-format on

// Effect 10: the order in which keys twinkle, as indices into previewOrder. A shuffle of
// all 106 places, so that every key takes its turn.
inline constexpr std::array<uint8_t, kPreviewKeys> RandomOrder = {
    62, 31, 87, 50, 25, 68, 70,  10,  32, 26,  42,  56,  92, 35, 33, 54, 63,  6,  11, 78, 83, 17,
    77, 19, 24, 18, 95, 7,  0,   5,   59, 85,  100, 39,  46, 76, 80, 93, 103, 29, 71, 30, 23, 21,
    82, 67, 55, 57, 53, 86, 27,  105, 79, 2,   96,  104, 15, 47, 16, 74, 64,  84, 58, 60, 61, 73,
    49, 44, 4,  97, 13, 40, 34,  91,  8,  102, 94,  90,  36, 43, 9,  45, 41,  51, 75, 99, 81, 38,
    88, 65, 20, 12, 1,  72, 101, 98,  3,  37,  28,  48,  22, 14, 89, 69, 66,  52};

static_assert(ScriptPairs[15][0] == 1066 && ScriptPairs[15][1] == 1054);
static_assert(previewSlot(1093) == 0 && previewSlot(1113) == 105 && previewSlot(1174) == 25);
static_assert(previewSlot(1087) == kNoSlot && previewSlot(255) == kNoSlot);

}  // namespace t44::model
