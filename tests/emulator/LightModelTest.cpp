// The lighting model against the virtual keyboard: the exact batch of every change, what
// is read back, the user modes with their light files, and the lighting switch.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/AtomicFile.h"
#include "base/IniFile.h"
#include "base/ProgramPaths.h"
#include "base/UserPaths.h"
#include "model/LightModel.h"
#include "support/FrameText.h"
#include "support/VirtualKeyboard.h"

using namespace t44;
using namespace t44::model;
using test::InProcessKeyboard;
using test::TempDir;

namespace {

using test::batch;
using test::hex;
using test::keys;
using test::kLightLoadRequests;
using test::light;

// Frames with the data of key colour writes left out: "keys@512" for "keys@512=FF00...".
std::vector<std::string> withoutKeyData(const std::vector<std::string> &frames) {
    std::vector<std::string> out;
    // rfind with position 0 is a starts-with test. Only key colour frames are cut at '='; all
    // other frames pass through unchanged.
    for (auto &f : frames) out.push_back(f.rfind("keys@", 0) == 0 ? f.substr(0, f.find('=')) : f);
    return out;
}
// The eight 54-byte key colour writes of one profile.
std::vector<std::string> keyTableWrites(int profile) {
    std::vector<std::string> out;
    // Each profile's key table starts at profile * 512. For profile 1, the eighth write is at 512
    // + 378 = 890. Eight 54-byte writes cover 432 bytes, which is 144 positions of three bytes
    // each.
    for (int q = 0; q < 8; ++q) out.push_back("keys@" + std::to_string(profile * 512 + q * 54));
    return out;
}

// Counts each callback the model makes. allowReselect is the answer reselectKeyboardProfile gives
// when the model asks before turning the lighting view on.
struct RecordingView : LightViewSink {
    int keyColours = 0, userModes = 0, settings = 0;
    std::vector<bool> switches;
    bool allowReselect = true;
    void keyColoursChanged() override { ++keyColours; }
    void userModesChanged() override { ++userModes; }
    void settingsChanged() override { ++settings; }
    void lightViewChanged(bool on) override { switches.push_back(on); }
    bool reselectKeyboardProfile() override { return allowReselect; }
};

class Lighting : public ::testing::Test {
protected:
    // Each test starts with a default in-process keyboard. start() can replace it with one built
    // from other options.
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        base::setProgramDir(T44_BINARY_DIR);  // Skins/UserDengColor_3.userd
        start({});
    }
    // One test shortens the exchange timeouts, so the defaults are restored after every test.
    void TearDown() override { device::setExchangeTimeouts({}); }
    void start(const sim::KeyboardOptions &options) {
        // The previous keyboard is released before the next one is created.
        kb.reset();
        kb = std::make_unique<InProcessKeyboard>(options);
        ASSERT_TRUE(kb->connect());
        // Clears the requests made while connecting, so the first frames() call sees only what the
        // test caused.
        kb->clearFrameLog();
    }
    // The requests since the last call, as text.
    std::vector<std::string> frames() {
        // Describes and then clears, so each call returns only the requests since the last one.
        auto out = test::describeRequests(kb->requests());
        kb->clearFrameLog();
        return out;
    }
    static void writeLightFile(int profile, const std::string &text) {
        base::ensureFolder(base::profileFolder());
        // The light file is written atomically into the profile folder, which is created first.
        ASSERT_TRUE(base::writeFileAtomically(UserColourFile::pathFor(profile), text));
    }
    std::vector<uint8_t> keyboardArea(const char *area, size_t offset, size_t n) {
        // Copies bytes from the simulator's state while holding its keyboard. Any area name other
        // than "light" reads the key colours.
        return kb->server().withKeyboard([&](sim::Keyboard &k) {
            const uint8_t *base = std::string(area) == "light" ? k.light.data() : k.colours.data();
            return std::vector<uint8_t>(base + offset, base + offset + n);
        });
    }

    TempDir home;
    std::unique_ptr<InProcessKeyboard> kb;
};

}  // namespace

// The steps run in order on one model for each profile. A single colour clears the colourful flag
// at b + 4. Effect 3 clears it again, the toggle sets it, and effect 10 leaves it alone. Effect 20
// comes last, so the reload must find 20.
TEST_F(Lighting, each_change_is_one_batch_at_the_profiles_offset) {
    for (int p : {0, 1, 2}) {
        SCOPED_TRACE("profile " + std::to_string(p));
        LightModel m;
        m.showProfile(p);
        ASSERT_EQ(m.loadLightSettings(), 0);
        EXPECT_EQ(frames(), kLightLoadRequests);
        // Each profile's block is 42 bytes further on. For profile 2, b is 84, so brightness is
        // byte 85 and the report rate is byte 99.
        const int b = p * 42;
        struct Step {
            const char *what;
            std::function<LightWrite(LightModel &)> change;
            std::vector<std::string> writes;
            // clang-format off
        } steps[] = {
            {"single colour", [](LightModel &x) { return x.setSingleColour(makeColour(0x12, 0x34, 0x56)); },
             {light(b + 4, "00"), light(b + 5, "123456")}},
            {"effect of the colourful group", [](LightModel &x) { return x.selectEffect(3); },
             {light(b, "03"), light(b + 4, "00")}},
            {"colourful toggle", [](LightModel &x) { return x.toggleColourful(); }, {light(b + 4, "01")}},
            {"effect 10 leaves the colourful flag", [](LightModel &x) { return x.selectEffect(10); }, {light(b, "0A")}},
            {"effect 6", [](LightModel &x) { return x.selectEffect(6); }, {light(b, "06")}},
            {"effect 20", [](LightModel &x) { return x.selectEffect(20); }, {light(b, "14")}},
            {"brightness", [](LightModel &x) { return x.setBrightness(0); }, {light(b + 1, "00")}},
            {"speed", [](LightModel &x) { return x.setSpeed(5); }, {light(b + 2, "05")}},
            {"direction first", [](LightModel &x) { return x.setDirection(kDirectionFirst); }, {light(b + 3, "FF")}},
            {"colour choice", [](LightModel &x) { return x.setColourChoice(2); }, {light(b + 17, "02")}},
            {"report rate", [](LightModel &x) { return x.setReportRate(3); }, {light(b + 15, "03")}},
            {"raw field", [](LightModel &x) { const uint8_t v[2] = {7, 8}; return x.writeLightField(20, v, 2); },
             {light(b + 20, "0708")}},
        };
        // clang-format on
        for (auto &s : steps) {
            LightWrite w = s.change(m);
            EXPECT_TRUE(w.sent && w.ok()) << s.what;
            // In the model, each change is exactly its batch, with no read before or after it.
            EXPECT_EQ(frames(), batch(s.writes)) << s.what;
        }
        // The keyboard kept every field where this profile's block is.
        LightModel again;
        again.showProfile(p);
        ASSERT_EQ(again.loadLightSettings(), 0);
        const LightSettings &s = again.settings();
        EXPECT_EQ(s.effect, 20);
        EXPECT_EQ(s.brightness, 0);
        EXPECT_EQ(s.speed, 5);
        // kDirectionFirst is stored as 255, the FF written above.
        EXPECT_EQ(s.direction, 255);
        EXPECT_TRUE(s.colourful);
        EXPECT_EQ(s.colour, makeColour(0x12, 0x34, 0x56));
        EXPECT_EQ(s.colourChoice, 2);
        EXPECT_EQ(s.reportRate, 3);
        // Discards the reload's requests before the next profile.
        frames();
    }
}

// The keyboard starts with effect 1, brightness 4 and speed 2. Each case either repeats the
// current value, names an effect with no settings (19, 21, 0), or gives an out-of-range value.
// Every case must report sent == false and produce no frame.
TEST_F(Lighting, unchanged_values_and_effects_without_settings_send_nothing) {
    LightModel m;
    ASSERT_EQ(m.loadLightSettings(), 0);
    m.loadUserModes();  // no light file: base colour black
    frames();
    ASSERT_EQ(m.settings().brightness, 4);
    ASSERT_EQ(m.settings().speed, 2);
    struct Case {
        const char *what;
        std::function<LightWrite(LightModel &)> change;
    } cases[] = {
        {"same brightness", [](LightModel &x) { return x.setBrightness(4); }},
        {"same speed", [](LightModel &x) { return x.setSpeed(2); }},
        {"same base colour", [](LightModel &x) { return x.setBaseColour(0); }},
        {"effect 19", [](LightModel &x) { return x.selectEffect(19); }},
        {"effect 21", [](LightModel &x) { return x.selectEffect(21); }},
        {"effect 0", [](LightModel &x) { return x.selectEffect(0); }},
        {"brightness 6", [](LightModel &x) { return x.setBrightness(6); }},
        {"speed -1", [](LightModel &x) { return x.setSpeed(-1); }},
        {"direction 7", [](LightModel &x) { return x.setDirection(7); }},
        {"colour choice 4", [](LightModel &x) { return x.setColourChoice(4); }},
        {"report rate 4", [](LightModel &x) { return x.setReportRate(4); }},
        {"user mode 10", [](LightModel &x) { return x.selectUserMode(10); }},
    };
    for (auto &c : cases) {
        EXPECT_FALSE(c.change(m).sent) << c.what;
        EXPECT_EQ(frames(), std::vector<std::string>{}) << c.what;
    }
    // Nothing was sent for 19 or 21, so the keyboard still runs effect 1 and so does the model.
    EXPECT_EQ(m.settings().effect, 1);
    // The unchanged base colour rewrote nothing either.
    EXPECT_FALSE(std::filesystem::exists(UserColourFile::pathFor(0)));
}

// A keyboard that offers no effects gives an empty mode table. Then effect 20 is not offered, and
// loading for the profile pushes no user mode.
TEST_F(Lighting, offered_effects_empty_gapped_or_unreadable) {
    start({.modes = {}});
    LightModel m;
    ASSERT_EQ(m.loadLightSettingsForProfile(), 0);
    EXPECT_EQ(m.modeTable().size(), 0);
    EXPECT_FALSE(m.offers(20));
    EXPECT_EQ(frames(), kLightLoadRequests);  // no user mode is pushed

    // Zeros in the offered list are gaps. {0,5,0,20,0,0,19} gives the table 5, 20, 19 at positions
    // 0, 1, 2.
    start({.modes = {0, 5, 0, 20, 0, 0, 19}});
    ASSERT_EQ(m.loadLightSettings(), 0);
    ModeTable t = m.modeTable();
    EXPECT_EQ(t.size(), 3);
    EXPECT_EQ(t.positionOf(5), 0);
    EXPECT_EQ(t.positionOf(20), 1);
    EXPECT_EQ(t.positionOf(19), 2);
    frames();

    // A failed information read leaves the list empty and reads nothing else.
    kb->control("refuse 0xFF 1");
    EXPECT_EQ(m.loadLightSettings(), -1);
    EXPECT_EQ(m.deviceInfoResult(), device::ResultCode::RefusedFF);
    EXPECT_EQ(m.modeTable().size(), 0);
    EXPECT_EQ(frames(), std::vector<std::string>{"info"});
}

// The model set brightness 1; the poke then puts 5 in the keyboard's block behind its back. When
// the later block read fails, the model must keep 1.
TEST_F(Lighting, a_light_block_that_cannot_be_read_keeps_what_was_known) {
    LightModel m;
    ASSERT_EQ(m.loadLightSettings(), 0);
    ASSERT_TRUE(m.setBrightness(1).ok());
    kb->control("poke light 1 05");
    device::setExchangeTimeouts({1000, 5000, 1});
    kb->control("delay 300");
    frames();
    int result = 99;
    // The load runs on a thread so the test can act while the load waits for late replies.
    std::thread loader([&] { result = m.loadLightSettings(); });
    // Replies come 300 ms late: once beginBatch is in, its reply is still on its way, so
    // the refusal lands on the next request, the read of this profile's block.
    ASSERT_TRUE(test::waitFor([&] { return kb->requests().size() >= 2; }));
    // The refusal is sent once two requests have arrived, so it hits the block read, as the
    // comment above explains.
    kb->control("refuse 0xFF 1");
    loader.join();
    kb->control("delay 0");
    // The load still returns 0; the failed block read shows only in lightReadResult.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m.lightReadResult(), device::ResultCode::RefusedFF);
    EXPECT_EQ(m.settings().brightness, 1);  // neither 5 nor the zeros of a block never read
    EXPECT_EQ(m.settings().effect, 1);
}

// The light file's key entries are "position=r,g,b,flag", and the fourth field is the follows-base
// flag. Position 64 with 0 does not follow the base; position 116 with 1 does.
TEST_F(Lighting, push_user_mode_sends_the_whole_table_in_eight_writes) {
    for (int p : {0, 1, 2}) {
        SCOPED_TRACE("profile " + std::to_string(p));
        writeLightFile(
            p, "[PRESENTMODE]\nmode=2\n[Mode2]\n64=1,2,3,0\n116=7,8,9,1\n125=4,5,6,0\n1=9,9,9,0\n");
        LightModel m;
        m.showProfile(p);
        ASSERT_TRUE(m.pushUserMode().ok());
        const KeyColourTable &t = m.keyColours(p);
        EXPECT_EQ(t.colourAt(64), makeColour(1, 2, 3));
        EXPECT_FALSE(t.followsBase[64]);
        EXPECT_EQ(t.colourAt(116), makeColour(7, 8, 9));
        EXPECT_EQ(t.colourAt(125), makeColour(4, 5, 6));
        // Lit positions missing from the file default to red and follow the base.
        EXPECT_EQ(t.colourAt(0), kRed);  // not in the file
        EXPECT_TRUE(t.followsBase[0]);
        EXPECT_EQ(t.colourAt(1), 0u);  // no key lights position 1: never read

        std::vector<std::string> want;
        for (int q = 0; q < 8; ++q) {
            // Builds the expected chunks from the model's table, zero-filled past kKeyColourBytes,
            // so frames and the simulator can be compared byte for byte.
            uint8_t chunk[54] = {};
            for (int i = 0; i < 54 && q * 54 + i < kKeyColourBytes; ++i)
                chunk[i] = t.rgb[static_cast<size_t>(q * 54 + i)];
            want.push_back(keys(p * 512 + q * 54, hex(chunk, 54)));
        }
        // 108 hex zeros are 54 bytes. The last write, at 378 = 126 * 3, covers positions 126..143.
        EXPECT_EQ(want.back(),
                  keys(p * 512 + 378, std::string(108, '0')));  // positions 126..143 dark
        EXPECT_EQ(frames(), batch(want));
        EXPECT_EQ(keyboardArea("colours", static_cast<size_t>(p) * 512, kKeyColourBytes),
                  std::vector<uint8_t>(t.rgb.begin(), t.rgb.end()));
    }
}

// The present mode is 3, but only [Mode2] exists. Its tool and base colour are ignored, every lit
// key reads red following the base, and the tool, base and paint colours are all zero.
TEST_F(Lighting, a_file_without_the_present_user_modes_section_reads_red_following_base) {
    writeLightFile(0, "[PRESENTMODE]\nmode=3\n[Mode2]\ntool=1\njcolor=1,1,1\n64=1,1,1,0\n");
    LightModel m;
    m.pushUserMode();
    EXPECT_EQ(m.presentUserMode(), 3);
    for (int p : litKeyPositions()) {
        EXPECT_EQ(m.keyColours(0).colourAt(p), kRed) << p;
        EXPECT_TRUE(m.keyColours(0).followsBase[static_cast<size_t>(p)]) << p;
    }
    EXPECT_EQ(m.paintTool(), 0);
    EXPECT_EQ(m.baseColour(), 0u);
    EXPECT_EQ(m.paintColour(), 0u);
}

// In this file, "color" is the pen colour 10,20,30 and "jcolor" the base colour 1,2,3. The pen
// paints with "color" and does not follow the base. Tool 1 paints with "jcolor" and follows it.
TEST_F(Lighting, painting_a_key_sends_three_bytes_and_saves_it) {
    writeLightFile(1, "[PRESENTMODE]\nmode=0\n[Mode0]\ntool=0\ncolor=10,20,30\njcolor=1,2,3\n");
    LightModel m;
    m.showProfile(1);
    ASSERT_EQ(m.loadLightSettings(), 0);  // the second profile runs effect 5
    m.loadUserModes();
    frames();
    // The second profile runs effect 5, so painting is refused without a frame.
    EXPECT_FALSE(m.paintKey(64)) << "only while effect 20 is selected";
    EXPECT_EQ(frames(), std::vector<std::string>{});

    ASSERT_TRUE(m.selectEffect(20).ok());
    frames();
    auto pen = m.paintKey(kGKeyPosition);
    ASSERT_TRUE(pen);
    EXPECT_EQ(pen->position, 125);
    EXPECT_EQ(pen->colour, makeColour(10, 20, 30));
    EXPECT_FALSE(pen->followsBase);
    EXPECT_TRUE(pen->write.ok());
    // The G key at position 125 in profile 1's table starts at 512 + 375.
    EXPECT_EQ(frames(), batch({keys(512 + 375, "0A141E")}));

    ASSERT_TRUE(m.setPaintTool(1));
    auto base = m.paintKey(kFnPosition);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->colour, makeColour(1, 2, 3));
    EXPECT_TRUE(base->followsBase);
    EXPECT_EQ(frames(), batch({keys(512 + 348, "010203")}));

    // The painting is saved in the light file with the follows-base flag, and the chosen tool is
    // saved too.
    UserColourFile saved(UserColourFile::pathFor(1));
    EXPECT_EQ(formatKeyColour(saved.key(0, 125)), "10,20,30,0");
    EXPECT_EQ(formatKeyColour(saved.key(0, 116)), "1,2,3,1");
    EXPECT_EQ(saved.tool(0), 1);
    EXPECT_EQ(keyboardArea("colours", 512 + 375, 3), (std::vector<uint8_t>{10, 20, 30}));

    // Positions outside 0..125 and tools other than 0 and 1 are refused.
    EXPECT_FALSE(m.paintKey(126));
    EXPECT_FALSE(m.paintKey(-1));
    EXPECT_FALSE(m.setPaintTool(2));
    // A tool stored as 2 is neither pen nor base colour: clicks do nothing until one is chosen.
    base::WritePrivateProfileString("Mode0", "tool", "2", UserColourFile::pathFor(1));
    m.loadUserModes();
    EXPECT_EQ(m.paintTool(), 2);
    EXPECT_FALSE(m.paintKey(64));
    EXPECT_EQ(frames(), std::vector<std::string>{});
    ASSERT_TRUE(m.setPaintTool(0));
    EXPECT_TRUE(m.paintKey(64));
}

// Only the light file survives a restart. Loading for the profile must push the G key's colour
// back out.
TEST_F(Lighting, the_g_keys_colour_is_pushed_again_after_a_restart) {
    LightModel first;
    ASSERT_EQ(first.loadLightSettingsForProfile(), 0);
    ASSERT_TRUE(first.selectEffect(20).ok());
    ASSERT_TRUE(first.setPaintColour(makeColour(0x11, 0x22, 0x33)));
    ASSERT_TRUE(first.paintKey(kGKeyPosition));
    frames();

    LightModel restarted;  // nothing in memory but the light file
    ASSERT_EQ(restarted.loadLightSettingsForProfile(), 0);
    auto sent = frames();
    ASSERT_EQ(sent.size(), 16u);  // info, begin, begin, 8 writes, end, 3 reads, end
    // Index 9 is the seventh write: three frames come before the writes at index 3. That write
    // covers bytes 324..377, so position 125 (bytes 375..377) gives its last six hex digits.
    EXPECT_EQ(sent[9].substr(sent[9].size() - 6), "112233");  // position 125 ends the seventh write
    EXPECT_EQ(restarted.keyColours(0).colourAt(kGKeyPosition), makeColour(0x11, 0x22, 0x33));
}

// Keys 64 and 125 follow the base colour 5,5,5 and key 65 does not. A new base colour must
// recolour every lit key except 65, including default keys not in the file.
TEST_F(Lighting, base_colour_recolours_the_keys_that_follow_it) {
    writeLightFile(
        0, "[PRESENTMODE]\nmode=0\n[Mode0]\njcolor=5,5,5\n64=5,5,5,1\n65=6,6,6,0\n125=5,5,5,1\n");
    RecordingView view;
    LightModel m(&view);
    m.loadUserModes();
    frames();
    const Colour k = makeColour(0, 200, 100);
    LightWrite w = m.setBaseColour(k);
    EXPECT_TRUE(w.sent && w.ok());
    // One change notifies the view once.
    EXPECT_EQ(view.keyColours, 1);
    const KeyColourTable &t = m.keyColours(0);
    for (int p : litKeyPositions())
        EXPECT_EQ(t.colourAt(p), p == 65 ? makeColour(6, 6, 6) : k) << p;
    // The whole key table goes out as its eight writes.
    EXPECT_EQ(withoutKeyData(frames()), batch(keyTableWrites(0)));
    EXPECT_EQ(keyboardArea("colours", 0, kKeyColourBytes),
              std::vector<uint8_t>(t.rgb.begin(), t.rgb.end()));

    UserColourFile f(UserColourFile::pathFor(0));
    EXPECT_EQ(formatColour(f.baseColour(0)), "0,200,100");
    EXPECT_EQ(formatKeyColour(f.key(0, 64)), "0,200,100,1");
    EXPECT_EQ(formatKeyColour(f.key(0, 65)), "6,6,6,0");
    EXPECT_EQ(formatKeyColour(f.key(0, 0)), "0,200,100,1");  // a default key follows the base too

    // The same colour again: nothing sent, nothing rewritten.
    const auto before = base::readWholeFile(UserColourFile::pathFor(0));
    EXPECT_FALSE(m.setBaseColour(k).sent);
    EXPECT_EQ(frames(), std::vector<std::string>{});
    EXPECT_EQ(base::readWholeFile(UserColourFile::pathFor(0)), before);
    EXPECT_EQ(view.keyColours, 1);
}

// The template becomes profile 0's light file. Selecting mode 2, the third, writes it as present,
// sends the table, and notifies both user modes and key colours once.
TEST_F(Lighting, selecting_and_renaming_user_modes) {
    ASSERT_TRUE(UserColourFile::restoreTemplate(0));
    RecordingView view;
    LightModel m(&view);
    m.loadUserModes();
    frames();
    ASSERT_TRUE(m.selectUserMode(2).ok());
    EXPECT_EQ(UserColourFile(UserColourFile::pathFor(0)).presentMode(), 2);
    EXPECT_EQ(m.presentUserMode(), 2);
    EXPECT_EQ(withoutKeyData(frames()), batch(keyTableWrites(0)));
    // The template's third user mode colours the keys by row: Esc red, Grave orange.
    EXPECT_EQ(keyboardArea("colours", 0, 3), (std::vector<uint8_t>{255, 0, 0}));
    // Grave is position 21, so its colour starts at byte 63.
    EXPECT_EQ(keyboardArea("colours", 21 * 3, 3), (std::vector<uint8_t>{255, 128, 0}));
    EXPECT_EQ(view.userModes, 1);
    EXPECT_EQ(view.keyColours, 1);

    // Renaming changes the present mode, here mode 2. It only touches the file and sends nothing.
    ASSERT_TRUE(m.renameUserMode("Fire"));
    EXPECT_EQ(m.userModeNames()[2], "Fire");
    EXPECT_EQ(UserColourFile(UserColourFile::pathFor(0)).modeName(2), "Fire");
    EXPECT_EQ(UserColourFile(UserColourFile::pathFor(0)).modeName(3), "4");  // the others stay
    EXPECT_EQ(frames(), std::vector<std::string>{});
}

TEST_F(Lighting, loading_for_a_profile_pushes_its_user_mode_inside_the_batch) {
    // The light file names only modes 0 and 9, and the switch file turns the lighting view on.
    writeLightFile(2, "[MODENAME]\n0=Calm\n9=Party\n");
    base::ensureFolder(base::profileFolder());
    base::WritePrivateProfileString("KEYCOLOR", "DengCheck", "1", LightModel::lightSwitchFile());
    LightModel m;
    m.showProfile(2);
    ASSERT_EQ(m.loadLightSettingsForProfile(), 0);
    // The user mode push sits inside the loading batch: its own batch of key writes comes between
    // the outer begin and the three block reads.
    std::vector<std::string> want = {"info", "begin"};
    for (auto &f : batch(keyTableWrites(2))) want.push_back(f);
    for (auto &f : {"read@0/56", "read@42/56", "read@84/56", "end"}) want.push_back(f);
    EXPECT_EQ(withoutKeyData(frames()), want);
    EXPECT_EQ(m.userModeNames()[0], "Calm");
    EXPECT_EQ(m.userModeNames()[5], "0");
    EXPECT_EQ(m.userModeNames()[9], "Party");
    EXPECT_EQ(m.settings().effect, 20);  // the third profile's factory effect
    EXPECT_TRUE(m.lightView());

    // A plain reload never turns the switch off; a profile change takes what is stored.
    base::WritePrivateProfileString("KEYCOLOR", "DengCheck", "0", LightModel::lightSwitchFile());
    ASSERT_EQ(m.loadLightSettings(), 0);
    EXPECT_TRUE(m.lightView());
    ASSERT_EQ(m.loadLightSettingsForProfile(), 0);
    EXPECT_FALSE(m.lightView());
    base::WritePrivateProfileString("KEYCOLOR", "DengCheck", "1", LightModel::lightSwitchFile());
    ASSERT_EQ(m.loadLightSettings(), 0);
    EXPECT_TRUE(m.lightView());
}

// The flags stored in the file are ignored. Position 64 with flag 0 has the base colour and
// becomes true; position 65 with flag 1 does not and becomes false.
TEST_F(Lighting, follows_base_flags_are_recomputed_from_the_colours) {
    writeLightFile(0, "[Mode0]\njcolor=5,5,5\n64=5,5,5,0\n65=6,6,6,1\n");
    LightModel m;
    ASSERT_EQ(m.loadLightSettingsForProfile(), 0);
    m.recomputeFollowsBase();
    const KeyColourTable &t = m.keyColours(0);
    EXPECT_TRUE(t.followsBase[64]);  // painted in the base colour
    EXPECT_FALSE(t.followsBase[65]);  // another colour
    EXPECT_FALSE(t.followsBase[0]);  // red is not the base colour
    // Profile 1's table is not made to follow the base.
    EXPECT_FALSE(m.keyColours(1).followsBase[64]);
}

// The default effect is 1 when offered. Otherwise it is the first offered effect with settings: 19
// has none, so 4 is chosen. With nothing offered it stays 1 and no user mode is pushed. Selecting
// effect 1 also clears byte 46; effect 4 does not.
TEST_F(Lighting, restoring_the_defaults) {
    struct Case {
        const char *what;
        std::vector<uint8_t> modes;
        int effect;
        std::vector<std::string> selection;  // the effect selection batch for profile 1
        bool userModes;
    } cases[] = {
        {"effect 1 offered", {1, 2, 5, 20}, 1, {light(42, "01"), light(46, "00")}, true},
        {"no effect 1: the first offered effect with settings",
         {19, 4, 5, 20},
         4,
         {light(42, "04")},
         true},
        {"nothing offered", {}, 1, {light(42, "01"), light(46, "00")}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        start({.modes = c.modes});
        writeLightFile(1, "[PRESENTMODE]\nmode=4\n[MODENAME]\n4=Mine\n");
        RecordingView view;
        LightModel m(&view);
        m.showProfile(1);
        ASSERT_EQ(m.loadLightSettings(), 0);
        // The report rate is changed before restoring, to show the default block keeps it.
        ASSERT_TRUE(m.setReportRate(2).ok());
        frames();
        EXPECT_EQ(m.defaultEffect(), c.effect);
        EXPECT_TRUE(m.restoreDefaultLight().ok());

        // The effect selection, the user mode of the template, the default block.
        LightBlock block = defaultLightBlock();
        // Byte 0 of the block is the effect.
        block[0] = static_cast<uint8_t>(c.effect);
        block[LightByte::ReportRate] = 2;  // the report rate is not lighting: it is kept
        std::vector<std::string> want = batch(c.selection);
        // The template's user mode is pushed only when the keyboard offers effects.
        if (c.userModes)
            for (auto &f : batch(keyTableWrites(1))) want.push_back(f);
        for (auto &f : batch({light(42, hex(block.data(), kDefaultBlockLength))}))
            want.push_back(f);
        EXPECT_EQ(withoutKeyData(frames()), want);
        if (c.userModes) {
            // The light file is replaced by the template. The renamed mode 4 returns to "5", and
            // the present mode becomes 0.
            EXPECT_EQ(base::readWholeFile(UserColourFile::pathFor(1)),
                      base::readWholeFile(UserColourFile::templatePath()));
            EXPECT_EQ(m.userModeNames()[4], "5");
            EXPECT_EQ(m.presentUserMode(), 0);
        } else {
            EXPECT_EQ(UserColourFile(UserColourFile::pathFor(1)).modeName(4),
                      "Mine");  // left alone
        }
        EXPECT_EQ(keyboardArea("light", 42, 35),
                  std::vector<uint8_t>(block.begin(), block.begin() + 35));

        const LightSettings &s = m.settings();
        EXPECT_EQ(s.effect, c.effect);
        EXPECT_EQ(s.brightness, 4);
        EXPECT_EQ(s.speed, 2);
        EXPECT_EQ(s.direction, 0);
        EXPECT_EQ(s.colour, kWhite);
        EXPECT_TRUE(s.colourful);
        EXPECT_EQ(s.reportRate, 2);
        // One restore notifies the view of new settings once.
        EXPECT_EQ(view.settings, 1);
    }
}

// Turning the view on asks the view to reselect the keyboard profile. If it refuses, nothing
// changes: no callback, and no switch file is created. Turning it off stores 0 without asking. The
// switch is never sent to the keyboard.
TEST_F(Lighting, the_lighting_switch_is_stored_only_when_the_profile_switch_agrees) {
    RecordingView view;
    view.allowReselect = false;
    LightModel m(&view);
    EXPECT_FALSE(m.setLightView(true));
    EXPECT_FALSE(m.lightView());
    EXPECT_TRUE(view.switches.empty());
    EXPECT_FALSE(std::filesystem::exists(LightModel::lightSwitchFile()));

    view.allowReselect = true;
    EXPECT_TRUE(m.setLightView(true));
    EXPECT_TRUE(m.lightView());
    EXPECT_EQ(
        base::GetPrivateProfileString("KEYCOLOR", "DengCheck", "", LightModel::lightSwitchFile()),
        "1");
    view.allowReselect = false;  // turning off never asks
    EXPECT_TRUE(m.setLightView(false));
    EXPECT_FALSE(m.lightView());
    EXPECT_EQ(
        base::GetPrivateProfileString("KEYCOLOR", "DengCheck", "", LightModel::lightSwitchFile()),
        "0");
    EXPECT_EQ(view.switches, (std::vector<bool>{true, false}));
    EXPECT_EQ(frames(), std::vector<std::string>{});  // never sent to the keyboard
}

// The simulator runs as its own process behind the command link, and profile index 1 starts with
// effect 5.
TEST(LightingReload, a_change_made_on_the_keyboard_is_read_back) {
    TempDir home;
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    test::SimProcess sim;
    ASSERT_TRUE(test::connectCommandLink(sim.dir()));
    LightModel m;
    m.showProfile(1);
    ASSERT_EQ(m.loadLightSettings(), 0);
    ASSERT_EQ(m.settings().effect, 5);

    // The keyboard's own keys change the second profile's effect, levels, report rate
    // (to an index it should not hold) and colour choice, then it reports the change.
    ASSERT_TRUE(sim.ctl("poke light 42 0B0201FF01"));
    ASSERT_TRUE(sim.ctl("poke light 57 07"));
    ASSERT_TRUE(sim.ctl("poke light 59 09"));
    // The simulator then reports an event, as the keyboard does after a change made on it.
    ASSERT_TRUE(sim.ctl("event 0x0401"));
    ASSERT_EQ(m.loadLightSettings(), 0);
    const LightSettings &s = m.settings();
    EXPECT_EQ(s.effect, 11);
    EXPECT_EQ(s.brightness, 2);
    EXPECT_EQ(s.speed, 1);
    EXPECT_EQ(s.direction, 255);
    EXPECT_TRUE(s.colourful);
    // The report rate byte 07 is read back as 3, and the colour choice byte 09 as 0.
    EXPECT_EQ(s.reportRate, 3);
    EXPECT_EQ(s.colourChoice, 0);
    // Closes the link so later tests do not share it.
    test::disconnectCommandLink();
}
