#pragma once
// The composite key editor's decisions that need no window: the page a record opens on,
// and the record the editor writes from the state of its pages when the user applies.
//
// A page is numbered as the AssignmentType it produces: 0 nothing chosen (Default), 2 a
// key, 4 a macro, 7 a multimedia key, 8 a keyboard function. Until the user chooses a
// page, a record of a type the editor does not produce (Disabled, LaunchProgram,
// StopMacro, TextBlock, or any other value a profile file brings) keeps its type as the
// page and is shown on the single-key page. Applied without a choice, such a record is
// written back exactly as it was, text included: the user confirmed nothing that would
// change it.

#include <array>
#include <cstdint>

#include "model/ConfigImage.h"
#include "model/KeyAssignment.h"
#include "model/KeyCodes.h"
#include "model/KeyNames.h"

namespace t44::model {

namespace EditorPage {
inline constexpr uint16_t None = 0;
inline constexpr uint16_t SingleKey = 2;
inline constexpr uint16_t Macro = 4;
inline constexpr uint16_t Multimedia = 7;
inline constexpr uint16_t Function = 8;
}  // namespace EditorPage

// A page value that is a record type the editor does not produce.
bool IsForeignPage(uint16_t page);
// The single-key page shows for every page value but 4, 7 and 8.
bool ShowsSingleKeyPage(uint16_t page);

// The mouse choices of the single-key page, in list order, with the word the command
// line names each by.
struct MouseChoice {
    const char *langKey;
    KeyCode code;
    const char *word;
};
inline constexpr size_t kMouseChoiceCount = 5;
extern const std::array<MouseChoice, kMouseChoiceCount> MouseChoiceList;
// The list index of a mouse KeyCode, -1 for any other code.
int MouseChoiceIndexOf(KeyCode code);

// The record numbers of the G keys in a profile block run from 256; the editor edits
// the first bank (G1-G9).
inline constexpr uint16_t kFirstGKeyIndex = 256;
inline constexpr int kEditorGKeyCount = 9;

struct KeyEditState {
    uint16_t page = EditorPage::None;
    uint16_t keyIndex = 0;  // record in the profile block: 0-255 keys, 256-273 G keys
    uint16_t layer = 0;  // always 0; adds layer x 512 to the record number
    bool keyboardChosen = true;  // the keyboard-key choice is set (else the mouse choice)
    KeyCode capturedKey = 0;  // key taken on the single-key page, 0 for none
    int mouseChoice = 0;  // MouseChoiceList index
    bool macroListEmpty = true;  // the committed macro list is empty
    uint16_t macroId = 0;  // id of the chosen macro in the committed list, 0 for none
    int loopCount = 1;
    int mediaIndex = 0;  // ConsumerKeyTable index
    int functionIndex = 0;  // 0-10
};

// The state a record opens with: page = its type (the macro page for the macro-only
// editor); on the single-key page a key record shows its key, or its mouse choice.
KeyEditState OpenKeyEditState(const KeyAssignment &record, uint16_t keyIndex, bool macroOnly);

struct EditedRecord {
    KeyAssignment record;
    bool releaseText = true;  // the record's TextTable text is freed before it is written
};

// The record Apply writes for `state`, over the record it replaces (whose selected and
// reserved words are kept):
//   page 0                Default
//   page 2, keyboard      Key with the captured key; Default when none was taken or the
//                         key is the edited key itself
//   page 2, mouse         Key with the chosen mouse code
//   page 4                Macro with the chosen macro's id and the loop count in aux;
//                         Default when the list is empty
//   page 7, 8             Multimedia or Function with the chosen index
//   foreign page          the old record unchanged, its text kept
// aux is the G key's label on G-key records (but the loop count on a macro), else 0.
EditedRecord BuildEditedRecord(const KeyEditState &state, const KeyAssignment &old);

// Writes the edited record of the shown profile into the working AssignmentTable under
// the model lock (freeing the record's text first where BuildEditedRecord says so) and
// returns what was written. Without a working AssignmentTable nothing is written and the
// result is the Default record.
KeyAssignment WriteKeyEdit(ConfigImage &image, int shownProfile, const KeyEditState &state);

// The record the editor opens, read under the model lock (Default without a table).
KeyAssignment ReadKeyRecord(ConfigImage &image, int shownProfile, uint16_t keyIndex,
                            uint16_t layer = 0);

}  // namespace t44::model
