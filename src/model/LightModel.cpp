/*
 * Keeps the program's copy of the shown profile's lighting and user-mode colours in step with the
 * keyboard and with each profile's user colour file. load reads the offered effects and all three
 * light blocks but decodes only the shown profile's block. The setters update settings_ and write
 * bytes of that profile's block, each inside a Batch that brings begin and end of the device batch
 * together and keeps the first failure. User-mode changes open a UserColourFile per call, update
 * the shown profile's entry in tables_ and send colours with writeKeyColours; view_ is told of
 * each change.
 */
#include "model/LightModel.h"

#include <algorithm>
#include <cstring>

#include "base/IniFile.h"
#include "base/UserPaths.h"
#include "model/LightSwitch.h"

namespace t44::model {
namespace {

using device::ResultCode::Success;

// The whole key colour table goes out as eight requests of 54 bytes (18 positions each).
// The eighth covers positions 126..143, which no key of the picture has: it carries
// zeros, so those LEDs are always sent dark.
constexpr int kColourRequests = 8;
constexpr int kColourRequestBytes = 54;
// Each request carries 18 positions, so 8 × 18 = 144 positions, more than the keyboard's 126.
constexpr int kColourRequestKeys = kColourRequestBytes / 3;

// One lighting batch: beginBatch now, endBatch in finish() whatever came between.
class Batch {
public:
    // The device batch opens here. A failed beginBatch is only recorded, so the writes that follow
    // are still attempted.
    Batch() { note(device::beginBatch()); }
    // Keeps the first failure: later results, good or bad, do not replace it.
    void note(int r) {
        if (result_ == Success && r != Success) result_ = r;
    }
    LightWrite finish() {
        note(device::endBatch());
        return {true, result_, true};
    }

private:
    int result_ = Success;
};

// Combines the steps of one action. The result is sent when either step was sent, and fileSaved
// only when both saved. A Success result takes w's result, while an earlier failure stays.
void merge(LightWrite &into, const LightWrite &w) {
    into.sent = into.sent || w.sent;
    if (into.result == Success) into.result = w.result;
    into.fileSaved = into.fileSaved && w.fileSaved;
}

// With 42-byte blocks, profile 2's speed byte (field 2) is at 2 × 42 + 2 = 86 in the light area.
int blockOffset(int profile, int field) { return profile * kLightBlockSize + field; }

}  // namespace

// A null sink is replaced by the model's own noView_, so the callbacks below need no null check.
LightModel::LightModel(LightViewSink *view) : view_(view ? view : &noView_) {}

// Any profile outside 0..2 shows profile 0, so profile_ can always index the three tables.
void LightModel::showProfile(int profile) { profile_ = profile >= 0 && profile <= 2 ? profile : 0; }

const KeyColourTable &LightModel::keyColours(int profile) const {
    return tables_[static_cast<size_t>(profile >= 0 && profile <= 2 ? profile : 0)];
}

std::string LightModel::lightSwitchFile() { return settingsIniFile(); }

// ---- Reading ----

int LightModel::loadLightSettings() { return load(false); }
int LightModel::loadLightSettingsForProfile() { return load(true); }

int LightModel::load(bool forProfile) {
    if (loadStarting_) loadStarting_();
    supportedModes_.fill(0);
    device::DeviceInfo info;
    deviceInfoResult_ = device::readDeviceInfo(info);
    // A failed device-information read returns -1 at once, with supportedModes_ all zero and the
    // light state untouched. Failed light reads only show in lightReadResult_, and the call still
    // returns 0.
    if (deviceInfoResult_ != Success) return -1;
    std::copy_n(info.supportedModes(), kSupportedModeSlots, supportedModes_.begin());

    const int profile = profile_;
    Batch batch;
    // Colours are pushed only when loading for a profile and effect 20 is offered. The file's
    // present mode is read into the shown profile's table and sent before the blocks are read.
    if (forProfile && offers(kUserDefinedEffect)) {
        UserColourFile file(UserColourFile::pathFor(profile));
        readUserModeNames(file);
        pushUserMode(file);  // a batch of its own inside this one
    }
    // Only a block that was read replaces what is known; the reads' results do not stop
    // the batch.
    std::array<LightBlock, 3> staging{};
    std::array<int, 3> results{};
    for (int p = 0; p < 3; ++p) {
        uint8_t reply[device::kFrameData];
        results[static_cast<size_t>(p)] =
            device::readLightArea(reply, device::kFrameData, p * kLightBlockSize);
        if (results[static_cast<size_t>(p)] == Success)
            std::copy_n(reply, kLightBlockSize, staging[static_cast<size_t>(p)].begin());
    }
    // The batch's own result is dropped; callers look at lightReadResult_ instead.
    batch.finish();
    lightReadResult_ = results[static_cast<size_t>(profile)];
    // After a failed read, settings_ keeps the values it had before.
    if (lightReadResult_ == Success)
        decodeLightBlock(staging[static_cast<size_t>(profile)].data(), settings_);

    const bool storedOn = ReadDengCheck();
    // A load for a profile copies the stored switch either way; a plain load can turn lightView_
    // on but never off.
    if (forProfile) lightView_ = storedOn;
    else if (storedOn) lightView_ = true;
    return 0;
}

void LightModel::readUserModeNames(const UserColourFile &file) {
    for (int i = 0; i < kUserModes; ++i) userModeNames_[static_cast<size_t>(i)] = file.modeName(i);
}

// Nothing is sent: the mode, tool, colours and each lit position's colour and flag go into the
// shown profile's table only.
void LightModel::readPresentUserMode(const UserColourFile &file) {
    presentUserMode_ = file.presentMode();
    paintTool_ = file.tool(presentUserMode_);
    baseColour_ = file.baseColour(presentUserMode_);
    paintColour_ = file.paintColour(presentUserMode_);
    // The G keys' shared position is read with the others: painting a G key stores its
    // colour in the file, and it would be lost at the next push if it were not read back.
    KeyColourTable &table = tables_[static_cast<size_t>(profile_)];
    for (int position : litKeyPositions()) {
        const UserKeyColour v = file.key(presentUserMode_, position);
        table.setColour(position, v.colour);
        table.followsBase[static_cast<size_t>(position)] = v.followsBase;
    }
}

void LightModel::loadUserModes() {
    UserColourFile file(UserColourFile::pathFor(profile_));
    readUserModeNames(file);
    readPresentUserMode(file);
}

// A key follows the base when its colour equals baseColour_ exactly. The one baseColour_ is used
// for all three tables.
void LightModel::recomputeFollowsBase() {
    if (!offers(kUserDefinedEffect)) return;
    for (KeyColourTable &table : tables_)
        for (int position : litKeyPositions())
            table.followsBase[static_cast<size_t>(position)] =
                table.colourAt(position) == baseColour_;
}

// ---- Light block changes ----

int LightModel::writeLight(const uint8_t *data, int length, int offset) {
    const int r = device::writeLightArea(data, length, offset);
    // lightBytesSent_ mirrors only the bytes the keyboard accepted; a failed write leaves the old
    // bytes in the mirror.
    if (r == Success)
        for (int i = 0; i < length; ++i) lightBytesSent_[offset + i] = data[i];
    return r;
}

LightWrite LightModel::writeLightField(int offset, const uint8_t *data, int length) {
    Batch batch;
    batch.note(writeLight(data, length, blockOffset(profile_, offset)));
    return batch.finish();
}

LightWrite LightModel::selectEffect(int effect) {
    const EffectGroup *group = effectGroup(effect);
    // An effect with no group writes nothing and returns a value-initialised LightWrite.
    if (!group) return {};
    const int profile = profile_;
    Batch batch;
    const auto number = static_cast<uint8_t>(effect);
    batch.note(writeLight(&number, 1, blockOffset(profile, LightByte::Effect)));
    // These groups rewrite the current colourful flag, as 1 or 0, next to the new effect.
    if (group->rewritesColourful) {
        const uint8_t flag = settings_.colourful ? 1 : 0;
        batch.note(writeLight(&flag, 1, blockOffset(profile, LightByte::Colourful)));
    }
    LightWrite w = batch.finish();
    // settings_.effect changes even when the writes failed.
    settings_.effect = effect;
    if (group->userModes) view_->keyColoursChanged();
    return w;
}

LightWrite LightModel::setBrightness(int brightness) {
    // Out-of-range and unchanged values send nothing. settings_ is set before the write, so a
    // failed write still leaves the new level there.
    if (brightness < 0 || brightness > kMaxLevel || brightness == settings_.brightness) return {};
    settings_.brightness = brightness;
    const auto b = static_cast<uint8_t>(brightness);
    return writeLightField(LightByte::Brightness, &b, 1);
}

LightWrite LightModel::setSpeed(int speed) {
    if (speed < 0 || speed > kMaxLevel || speed == settings_.speed) return {};
    settings_.speed = speed;
    const auto s = static_cast<uint8_t>(speed);
    return writeLightField(LightByte::Speed, &s, 1);
}

LightWrite LightModel::setDirection(int direction) {
    // Only 255 (left, up, spread) or 0 (right, down, converge) are accepted. Unlike brightness, an
    // unchanged value is written again.
    if (direction != kDirectionFirst && direction != kDirectionSecond) return {};
    settings_.direction = direction;
    const auto d = static_cast<uint8_t>(direction);
    return writeLightField(LightByte::Direction, &d, 1);
}

LightWrite LightModel::setColourful(bool on) {
    settings_.colourful = on;
    const uint8_t flag = on ? 1 : 0;
    return writeLightField(LightByte::Colourful, &flag, 1);
}

LightWrite LightModel::setSingleColour(Colour colour) {
    colour &= 0xFFFFFF;
    const int profile = profile_;
    Batch batch;
    const uint8_t off = 0;
    // Choosing a single colour turns colourful off: byte 4 is written as 0 before colour bytes
    // 5..7, all in one batch.
    batch.note(writeLight(&off, 1, blockOffset(profile, LightByte::Colourful)));
    const uint8_t rgb[3] = {colourRed(colour), colourGreen(colour), colourBlue(colour)};
    batch.note(writeLight(rgb, 3, blockOffset(profile, LightByte::SingleColour)));
    settings_.colour = colour;
    settings_.colourful = false;
    return batch.finish();
}

LightWrite LightModel::setColourChoice(int choice) {
    if (choice < 0 || choice >= kColourChoices) return {};
    settings_.colourChoice = choice;
    const auto c = static_cast<uint8_t>(choice);
    return writeLightField(LightByte::ColourChoice, &c, 1);
}

LightWrite LightModel::setReportRate(int index) {
    if (index < 0 || index >= kReportRates) return {};
    settings_.reportRate = index;
    const auto r = static_cast<uint8_t>(index);
    return writeLightField(LightByte::ReportRate, &r, 1);
}

// ---- User modes ----

LightWrite LightModel::sendKeyColours() {
    std::array<uint8_t, kColourRequests * kColourRequestBytes>
        bytes{};  // zeros beyond position 125
    const KeyColourTable &table = tables_[static_cast<size_t>(profile_)];
    // The table's 378 bytes fill the start of the 432-byte buffer; the rest stays zero.
    std::copy(table.rgb.begin(), table.rgb.end(), bytes.begin());
    Batch batch;
    // Request q starts at position q × 18, so q = 7 sends bytes 378..431, all zero, from position
    // 126.
    for (int q = 0; q < kColourRequests; ++q)
        batch.note(device::writeKeyColours(profile_, bytes.data() + q * kColourRequestBytes,
                                           kColourRequestBytes, q * kColourRequestKeys));
    return batch.finish();
}

LightWrite LightModel::pushUserMode(const UserColourFile &file) {
    readPresentUserMode(file);
    return sendKeyColours();
}

LightWrite LightModel::pushUserMode() {
    return pushUserMode(UserColourFile(UserColourFile::pathFor(profile_)));
}

LightWrite LightModel::selectUserMode(int mode) {
    if (mode < 0 || mode >= kUserModes) return {};
    UserColourFile file(UserColourFile::pathFor(profile_));
    file.setPresentMode(mode);
    // The colours are pushed from the in-memory file even when saving fails; fileSaved then
    // reports the failure.
    const bool saved = file.save();
    LightWrite w = pushUserMode(file);
    w.fileSaved = saved;
    view_->userModesChanged();
    view_->keyColoursChanged();
    return w;
}

bool LightModel::renameUserMode(const std::string &name) {
    UserColourFile file(UserColourFile::pathFor(profile_));
    file.setModeName(presentUserMode_, name);
    // The name is stored as the file gives it back, so userModeNames_ matches the file.
    userModeNames_[static_cast<size_t>(presentUserMode_)] = file.modeName(presentUserMode_);
    return file.save();
}

bool LightModel::saveToolAndColours() {
    UserColourFile file(UserColourFile::pathFor(profile_));
    file.setToolAndColours(presentUserMode_, paintTool_, baseColour_, paintColour_);
    return file.save();
}

bool LightModel::setPaintTool(int tool) {
    // Tool 1 paints with the base colour and marks the key as following it; tool 0 paints with the
    // paint colour.
    if (tool != 0 && tool != 1) return false;
    paintTool_ = tool;
    return saveToolAndColours();
}

bool LightModel::setPaintColour(Colour colour) {
    paintColour_ = colour & 0xFFFFFF;
    return saveToolAndColours();
}

LightWrite LightModel::setBaseColour(Colour colour) {
    colour &= 0xFFFFFF;
    // An unchanged colour, compared after masking to 24 bits, sends and saves nothing.
    if (colour == baseColour_) return {};
    baseColour_ = colour;
    UserColourFile file(UserColourFile::pathFor(profile_));
    file.setToolAndColours(presentUserMode_, paintTool_, baseColour_, paintColour_);
    KeyColourTable &table = tables_[static_cast<size_t>(profile_)];
    for (int position : litKeyPositions()) {
        // Only keys that follow the base take the new colour, in both the table and the file;
        // painted keys keep theirs. The whole table is sent afterwards.
        if (!table.followsBase[static_cast<size_t>(position)]) continue;
        table.setColour(position, colour);
        file.setKey(presentUserMode_, position, {colour, true});
    }
    const bool saved = file.save();
    view_->keyColoursChanged();
    LightWrite w = sendKeyColours();
    w.fileSaved = saved;
    return w;
}

std::optional<KeyPaint> LightModel::paintKey(int position) {
    // Painting needs effect 20 and a position in 0..125; otherwise nothing is written.
    if (settings_.effect != kUserDefinedEffect || position < 0 || position >= kKeyPositions)
        return std::nullopt;
    KeyPaint paint;
    paint.position = position;
    if (paintTool_ == 1) {
        paint.colour = baseColour_;
        paint.followsBase = true;
    } else if (paintTool_ == 0) {
        paint.colour = paintColour_;
        paint.followsBase = false;
    } else {
        return std::nullopt;  // no tool chosen yet
    }
    Batch batch;
    const uint8_t rgb[3] = {colourRed(paint.colour), colourGreen(paint.colour),
                            colourBlue(paint.colour)};
    // Only this key's three bytes go out, with its position as the start.
    batch.note(device::writeKeyColours(profile_, rgb, 3, position));
    paint.write = batch.finish();

    // The table and the file take the colour whether or not the keyboard write succeeded.
    KeyColourTable &table = tables_[static_cast<size_t>(profile_)];
    table.setColour(position, paint.colour);
    table.followsBase[static_cast<size_t>(position)] = paint.followsBase;
    UserColourFile file(UserColourFile::pathFor(profile_));
    file.setKey(presentUserMode_, position, {paint.colour, paint.followsBase});
    paint.write.fileSaved = file.save();
    return paint;
}

// ---- Defaults and the lighting switch ----

int LightModel::defaultEffect() const {
    // Picks effect 1 when offered, else the first offered effect that has a group, else 1; an
    // offered list {5, 20} gives 5.
    const ModeTable table = modeTable();
    if (table.positionOf(1) >= 0) return 1;
    for (int i = 0; i < table.size(); ++i)
        if (effectGroup(table.effectAt(i))) return table.effectAt(i);
    return 1;  // nothing offered that we know: the factory effect
}

LightWrite LightModel::restoreDefaultLight() {
    const int profile = profile_;
    const int effect = defaultEffect();
    // The effect byte is written here and again by the block write below.
    LightWrite total = selectEffect(effect);

    settings_.effect = effect;
    settings_.brightness = 4;
    settings_.speed = 2;
    settings_.direction = 0;
    settings_.colour = kWhite;
    settings_.colourful = true;
    // The default block clears the rest of the fields the program reads too, but the report
    // rate is not lighting: it stays what it was.
    settings_.colourChoice = 0;
    settings_.extraFlag = 0;
    settings_.triggerKind = 0;
    settings_.secondColour = settings_.thirdColour = 0;
    settings_.secondColourful = settings_.thirdColourful = false;

    if (offers(kUserDefinedEffect)) {
        // The colour file is replaced from its template, then read and pushed. fileSaved reports
        // the copy.
        const bool copied = UserColourFile::restoreTemplate(profile);
        UserColourFile file(UserColourFile::pathFor(profile));
        readUserModeNames(file);
        LightWrite push = pushUserMode(file);
        push.fileSaved = copied;
        merge(total, push);
    }
    view_->userModesChanged();
    view_->settingsChanged();

    LightBlock block = defaultLightBlock();
    block[LightByte::Effect] = static_cast<uint8_t>(effect);
    // Byte 15 takes the kept report rate, so writing bytes 0..34 does not reset it.
    block[LightByte::ReportRate] = static_cast<uint8_t>(settings_.reportRate);
    merge(total, writeLightField(0, block.data(), kDefaultBlockLength));
    return total;
}

bool LightModel::setLightView(bool on) {
    // Turning on needs the view to reselect the keyboard profile; if it refuses, nothing changes.
    // Turning off always goes ahead.
    if (on && !view_->reselectKeyboardProfile()) return false;
    // A failed write is lost: the switch still changes for this run.
    WriteDengCheck(on);
    lightView_ = on;
    view_->lightViewChanged(on);
    return true;
}

}  // namespace t44::model
