// The lighting panel on a dialog skinned from the shipped Skins/Main.ini, against the
// virtual keyboard as a separate process: what each control writes (exactly the lighting
// model's batch for the change, for each of the three profiles), what a refresh shows,
// which controls appear, and effect 20's user modes surviving a restart of the program.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "SkinTestSupport.h"
#include "base/ProgramPaths.h"
#include "model/LightModel.h"
#include "model/LightSwitch.h"
#include "session/Session.h"
#include "support/FrameText.h"
#include "support/VirtualKeyboard.h"
#include "ui/controls/BaseDialog.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/PictureStatic.h"
#include "ui/controls/SkinColorButton.h"
#include "ui/main/LightPanel.h"

using namespace t44;
using model::Colour;
using model::LightModel;
using ui::BitmapSlider;
using ui::LightPanel;
using ui::PictureStatic;
using ui::SkinColorButton;

namespace {

const std::string kSkinFolder = std::string(T44_BINARY_DIR) + "/Skins/";

using test::batch;
using test::hex;
using test::light;

// The batch that sends a profile's whole key colour table: eight writes of 54 bytes, the
// last carrying zeros beyond position 125.
std::vector<std::string> keyTableBatch(int profile, const model::KeyColourTable &table) {
    std::array<uint8_t, 8 * 54> bytes{};
    std::copy(table.rgb.begin(), table.rgb.end(), bytes.begin());
    std::vector<std::string> writes;
    for (int q = 0; q < 8; ++q)
        writes.push_back("keys@" + std::to_string(profile * 512 + q * 54) + "=" +
                         hex(bytes.data() + q * 54, 54));
    return batch(writes);
}

// One program run: a skinned dialog, the lighting model and the panel on it.
struct Program {
    Program() : dialog(kSkinFolder + "Main.ini", kSkinFolder) {
        dialog.SetupSkin();
        panel = std::make_unique<LightPanel>(dialog, dialog.skin(), session);
        panel->create();
    }
    // "PROF": read the keyboard's lighting for `profile` and show it.
    void load(int profile) {
        model.showProfile(profile);
        EXPECT_EQ(model.loadLightSettingsForProfile(), 0);
        model.recomputeFollowsBase();
        panel->refresh();
    }
    template <class W>
    W *find(const char *key) {
        W *w = dialog.findChild<W *>(QString::fromLatin1(key));
        EXPECT_NE(w, nullptr) << key;
        return w;
    }
    std::string picture(const char *key) {
        return find<PictureStatic>(key)->pictureName().toStdString();
    }
    // The user picks the effect from the list.
    void chooseEffect(int effect) {
        auto *list = find<QComboBox>("CONTROL_XGcombox");
        const int position = model.modeTable().positionOf(effect);
        ASSERT_GE(position, 0) << effect;
        list->setCurrentIndex(position);
        emit list->activated(position);
    }
    void click(const char *key) {
        QTest::mouseClick(find<QWidget>(key), Qt::LeftButton, {}, QPoint(4, 4));
    }
    void key(const char *slider, Qt::Key k) { QTest::keyClick(find<BitmapSlider>(slider), k); }
    void chooseColour(const char *button, Colour c) { find<SkinColorButton>(button)->Choose(c); }

    session::Session session;
    LightModel &model = session.light();
    ui::BaseDialog dialog;
    std::unique_ptr<LightPanel> panel;
};

class LightPanelTest : public ::testing::Test {
public:
    void SetUp() override {
        test::qtApp();
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        base::setProgramDir(T44_BINARY_DIR);  // the language files and the light file template
        model::WriteDengCheck(true);
        sim = std::make_unique<test::SimProcess>();
        ASSERT_TRUE(test::connectCommandLink(sim->dir()));
        program = std::make_unique<Program>();
    }
    void TearDown() override {
        program.reset();
        test::disconnectCommandLink();
    }
    // Requests the keyboard received from now on, without the reads of a light block that
    // come with each change (its snapshot before, the check of what was kept after).
    void mark() { seen = sim->requests().size(); }
    std::vector<std::string> sent() {
        // The slider reports are queued: let them be handled first.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        std::vector<std::string> out;
        for (const std::string &r : test::describeRequests(sim->requests(), seen))
            if (r.rfind("read@", 0) != 0) out.push_back(r);
        return out;
    }
    sim::Keyboard memory() {
        sim::Keyboard kb;
        EXPECT_TRUE(sim->ctl("dump " + home / "state.bin"));
        EXPECT_EQ(kb.loadState(home / "state.bin"), sim::Keyboard::StateLoad::Loaded);
        return kb;
    }
    // Sets bytes of a profile's light block on the keyboard, as the keyboard itself would.
    void poke(int profile, int byte, const std::string &hexBytes) {
        ASSERT_TRUE(sim->ctl("poke light " + std::to_string(profile * 42 + byte) + " " + hexBytes));
    }

    test::TempDir home;
    std::unique_ptr<test::SimProcess> sim;
    std::unique_ptr<Program> program;
    size_t seen = 0;
};

// ---- Each handler's batch, for profiles 1, 2 and 3 ----

struct HandlerCase {
    const char *name;
    // Sets the keyboard up before the load (the block starts as effect 1, brightness 4,
    // speed 2, direction 0, colourful on, white).
    std::function<void(LightPanelTest &, int profile)> before;
    std::function<void(Program &)> act;
    // The batch expected; `p` is the program after the change (for key tables).
    std::function<std::vector<std::string>(int profile, Program &p)> expected;
};

std::vector<std::string> none(int, Program &) { return {}; }

const HandlerCase kHandlers[] = {
    {"effect with the colourful flag", nullptr, [](Program &p) { p.chooseEffect(5); },
     [](int pr, Program &) {
         return batch({light(pr * 42, "05"), light(pr * 42 + 4, "01")});
     }},
    {"effect without a colour", nullptr, [](Program &p) { p.chooseEffect(12); },
     [](int pr, Program &) { return batch({light(pr * 42, "0C")}); }},
    {"effect 20", nullptr, [](Program &p) { p.chooseEffect(20); },
     [](int pr, Program &) { return batch({light(pr * 42, "14")}); }},
    {"brightness by End", nullptr, [](Program &p) { p.key("CONTROL_LightSlider", Qt::Key_End); },
     [](int pr, Program &) { return batch({light(pr * 42 + 1, "05")}); }},
    {"brightness by one step left", nullptr,
     [](Program &p) { p.key("CONTROL_LightSlider", Qt::Key_Left); },
     [](int pr, Program &) { return batch({light(pr * 42 + 1, "03")}); }},
    {"speed fully left", nullptr, [](Program &p) { p.key("CONTROL_SpeedSlider", Qt::Key_Home); },
     [](int pr, Program &) { return batch({light(pr * 42 + 2, "05")}); }},
    {"speed fully right", nullptr,
     [](Program &p) { p.key("CONTROL_SpeedSlider", Qt::Key_PageDown); },
     [](int pr, Program &) { return batch({light(pr * 42 + 2, "00")}); }},
    {"first direction", nullptr, [](Program &p) { p.click("CONTROL_BLFXLStaPic"); },
     [](int pr, Program &) { return batch({light(pr * 42 + 3, "FF")}); }},
    {"second direction", [](LightPanelTest &t, int pr) { t.poke(pr, 3, "FF"); },
     [](Program &p) { p.click("CONTROL_BLFXRStaPic"); },
     [](int pr, Program &) { return batch({light(pr * 42 + 3, "00")}); }},
    {"colourful off", nullptr, [](Program &p) { p.click("CONTROL_HXsjsStaPic"); },
     [](int pr, Program &) { return batch({light(pr * 42 + 4, "00")}); }},
    {"colourful on (group B)",
     [](LightPanelTest &t, int pr) {
         t.poke(pr, 0, "10");  // effect 16
         t.poke(pr, 4, "00");
     },
     [](Program &p) { p.click("CONTROL_FYSJSStaPic"); },
     [](int pr, Program &) { return batch({light(pr * 42 + 4, "01")}); }},
    {"single colour A", nullptr, [](Program &p) { p.chooseColour("CONTROL_HXysButton", 0x563412); },
     [](int pr, Program &) {
         return batch({light(pr * 42 + 4, "00"), light(pr * 42 + 5, "123456")});
     }},
    {"single colour B", [](LightPanelTest &t, int pr) { t.poke(pr, 0, "06"); },
     [](Program &p) { p.chooseColour("CONTROL_FYYSButton", 0xFF0000); },
     [](int pr, Program &) {
         return batch({light(pr * 42 + 4, "00"), light(pr * 42 + 5, "0000FF")});
     }},
    {"colour choice", [](LightPanelTest &t, int pr) { t.poke(pr, 0, "11"); },
     [](Program &p) { p.click("CONTROL_LVPIC"); },
     [](int pr, Program &) { return batch({light(pr * 42 + 17, "02")}); }},
    {"user mode", [](LightPanelTest &t, int pr) { t.poke(pr, 0, "14"); },
     [](Program &p) {
         auto *list = p.find<QComboBox>("CONTROL_umCombo");
         list->setCurrentIndex(3);
         emit list->activated(3);
     },
     [](int pr, Program &p) { return keyTableBatch(pr, p.model.keyColours(pr)); }},
    {"base colour", [](LightPanelTest &t, int pr) { t.poke(pr, 0, "14"); },
     [](Program &p) { p.chooseColour("CONTROL_USERjsButton", 0x00FF00); },
     [](int pr, Program &p) { return keyTableBatch(pr, p.model.keyColours(pr)); }},
    {"paint colour", [](LightPanelTest &t, int pr) { t.poke(pr, 0, "14"); },
     [](Program &p) { p.chooseColour("CONTROL_USERysButton", 0x00FFFF); }, none},
    {"base-colour tool", [](LightPanelTest &t, int pr) { t.poke(pr, 0, "14"); },
     [](Program &p) { p.click("CONTROL_USERgjStaPic2"); }, none},
    {"renaming a user mode", [](LightPanelTest &t, int pr) { t.poke(pr, 0, "14"); },
     [](Program &p) { QTest::keyClicks(p.find<QComboBox>("CONTROL_umCombo")->lineEdit(), "x"); },
     none},
    {"lighting switch off", nullptr, [](Program &p) { p.click("CONTROL_DengStaPic"); }, none},
};

}  // namespace

TEST_F(LightPanelTest, each_control_writes_exactly_the_models_batch_on_every_profile) {
    for (int profile = 0; profile < 3; ++profile) {
        for (const HandlerCase &h : kHandlers) {
            SCOPED_TRACE(std::string(h.name) + ", profile " + std::to_string(profile + 1));
            // A fresh keyboard block and a fresh program for each change.
            poke(profile, 0, "0104020001FFFFFF");
            poke(profile, 17, "00");
            model::WriteDengCheck(true);
            if (h.before) h.before(*this, profile);
            program = std::make_unique<Program>();
            program->load(profile);
            mark();
            h.act(*program);
            const std::vector<std::string> expected = h.expected(profile, *program);
            EXPECT_TRUE(test::waitFor([&] { return sent().size() >= expected.size(); },
                                      std::chrono::seconds(2)));
            EXPECT_EQ(sent(), expected);
        }
    }
    // The keyboard holds the last light block the changes left (profile 3, switch off).
    const sim::Keyboard kb = memory();
    EXPECT_EQ(kb.light[84], 1);
}

// ---- What a refresh shows ----

TEST_F(LightPanelTest, refresh_places_sliders_and_faces_from_brightness_and_speed) {
    poke(1, 1, "0402");  // brightness 4, speed 2
    program->load(1);
    auto *bright = program->find<BitmapSlider>("CONTROL_LightSlider");
    auto *speed = program->find<BitmapSlider>("CONTROL_SpeedSlider");
    EXPECT_EQ(bright->pos(), 4);
    EXPECT_EQ(speed->pos(), 3);
    const QImage four(QString::fromStdString(kSkinFolder + "4.bmp")),
        nine(QString::fromStdString(kSkinFolder + "9.bmp"));
    EXPECT_EQ(bright->bitmap(), four.convertToFormat(bright->bitmap().format()));
    EXPECT_EQ(speed->bitmap(), nine.convertToFormat(speed->bitmap().format()));
    EXPECT_EQ(bright->size(), four.size());
    // Restoring the default lighting shows the same.
    poke(1, 1, "0000");
    program->load(1);
    program->model.restoreDefaultLight();
    EXPECT_EQ(bright->pos(), 4);
    EXPECT_EQ(speed->pos(), 3);
    EXPECT_EQ(speed->bitmap(), nine.convertToFormat(speed->bitmap().format()));
}

TEST_F(LightPanelTest, refresh_shows_colours_choice_direction_and_sends_nothing) {
    poke(2, 0, "0C0301FF00102030");  // effect 12, first direction, colourful off, colour
    poke(2, 17, "09");  // colour choice out of range: red
    program->load(2);
    mark();
    program->panel->refresh();
    EXPECT_TRUE(sent().empty());  // a reload re-sends nothing
    const Colour colour = model::makeColour(0x10, 0x20, 0x30);
    EXPECT_EQ(program->find<SkinColorButton>("CONTROL_HXysButton")->colour(), colour);
    EXPECT_EQ(program->find<SkinColorButton>("CONTROL_FYYSButton")->colour(), colour);
    EXPECT_EQ(program->picture("CONTROL_HXsjsStaPic"), "sjsup.bmp");
    EXPECT_EQ(program->picture("CONTROL_FYSJSStaPic"), "sjsup.bmp");
    EXPECT_EQ(program->picture("CONTROL_HONGPIC"), "hongok.bmp");
    EXPECT_EQ(program->picture("CONTROL_LANPIC"), "lan.bmp");
    EXPECT_EQ(program->picture("CONTROL_BLFXLStaPic"), "updown.bmp");
    EXPECT_EQ(program->picture("CONTROL_BLFXRStaPic"), "downup.bmp");
    EXPECT_EQ(program->picture("CONTROL_DengStaPic"), "dengdown.bmp");
    auto *list = program->find<QComboBox>("CONTROL_XGcombox");
    EXPECT_EQ(list->count(), 19);
    EXPECT_EQ(list->currentIndex(), 11);  // effect 12 is the twelfth offered
    EXPECT_EQ(list->currentText().toStdString(), model::effectName(12));
    // Effect 12's direction controls stand at the "3" keys, keeping their size.
    const shell::SkinFile &skin = program->dialog.skin();
    const shell::SkinRect r = skin.rect("CONTROL_BLFXLStaPic3");
    EXPECT_EQ(program->find<QWidget>("CONTROL_BLFXLStaPic")->pos(), QPoint(r.x, r.y));
}

TEST_F(LightPanelTest, choosing_a_colour_turns_colourful_off_in_both_groups) {
    program->load(0);
    EXPECT_EQ(program->picture("CONTROL_HXsjsStaPic"), "sjsdown.bmp");
    program->chooseColour("CONTROL_HXysButton", 0x00A0FF);
    EXPECT_EQ(program->picture("CONTROL_HXsjsStaPic"), "sjsup.bmp");
    EXPECT_EQ(program->picture("CONTROL_FYSJSStaPic"), "sjsup.bmp");
    EXPECT_EQ(program->find<SkinColorButton>("CONTROL_HXysButton")->colour(), 0x00A0FFu);
    EXPECT_EQ(program->find<SkinColorButton>("CONTROL_FYYSButton")->colour(), 0x00A0FFu);
    // Toggling shows the new state in both pictures too.
    program->click("CONTROL_FYSJSStaPic");
    EXPECT_EQ(program->picture("CONTROL_HXsjsStaPic"), "sjsdown.bmp");
    EXPECT_EQ(program->picture("CONTROL_FYSJSStaPic"), "sjsdown.bmp");
}

TEST_F(LightPanelTest, number_fields_keep_a_number_of_at_most_255) {
    program->load(0);
    const std::pair<const char *, const char *> rows[] = {
        {"300", "255"}, {"007", "7"}, {"42", "42"}, {"4x2", "42"}};
    for (const char *key : {"COLOR_R", "COLOR_G", "COLOR_B"}) {
        auto *field = program->find<QLineEdit>(key);
        for (const auto &[typed, kept] : rows) {
            field->clear();
            QTest::keyClicks(field, typed);
            EXPECT_EQ(field->text().toStdString(), kept) << key << " " << typed;
        }
    }
}

// ---- Which controls appear ----

TEST_F(LightPanelTest, controls_follow_the_effect_and_the_switch) {
    program->load(0);
    auto visible = [&](const char *key) {
        return program->find<QWidget>(key)->isVisibleTo(&program->dialog);
    };
    const char *all[] = {"CONTROL_XGcombox",     "CONTROL_LightSlider",  "CONTROL_SpeedSlider",
                         "CONTROL_BLFXLStaPic",  "CONTROL_HXysButton",   "CONTROL_FYYSButton",
                         "CONTROL_HONGPIC",      "CONTROL_LANPIC",       "CONTROL_umCombo",
                         "CONTROL_USERjsButton", "CONTROL_USERgjStaPic1"};
    auto shown = [&] {
        std::vector<std::string> out;
        for (const char *k : all)
            if (visible(k)) out.push_back(k);
        return out;
    };
    program->chooseEffect(17);
    EXPECT_EQ(shown(), std::vector<std::string>({"CONTROL_XGcombox", "CONTROL_LightSlider",
                                                 "CONTROL_HONGPIC", "CONTROL_LANPIC"}));
    program->chooseEffect(6);
    EXPECT_EQ(shown(), std::vector<std::string>(
                           {"CONTROL_XGcombox", "CONTROL_LightSlider", "CONTROL_FYYSButton"}));
    program->chooseEffect(20);
    EXPECT_EQ(shown(), std::vector<std::string>({"CONTROL_XGcombox", "CONTROL_LightSlider",
                                                 "CONTROL_umCombo", "CONTROL_USERjsButton",
                                                 "CONTROL_USERgjStaPic1"}));
    // The switch off hides every lighting control, the list included; on shows them again.
    program->click("CONTROL_DengStaPic");
    EXPECT_EQ(program->picture("CONTROL_DengStaPic"), "dengup.bmp");
    EXPECT_TRUE(shown().empty());
    for (const char *k : {"CONTROL_DengStaPic", "CONTROL_DengStatic", "COLOR_R"})
        EXPECT_TRUE(visible(k)) << k;
    program->click("CONTROL_DengStaPic");
    EXPECT_EQ(shown().size(), 5u);

    // A keyboard running effect 19: after a refresh everything is hidden.
    poke(0, 0, "13");
    program->load(0);
    EXPECT_TRUE(shown().empty());
}

TEST_F(LightPanelTest, the_effect_list_follows_the_arrow_keys) {
    program->load(0);
    auto *list = program->find<QComboBox>("CONTROL_XGcombox");
    mark();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(sent(), std::vector<std::string>({"begin", light(0, "02"), light(4, "01"), "end",
                                                "begin", light(0, "03"), light(4, "01"), "end"}));
    EXPECT_EQ(program->model.settings().effect, 3);
    // Effects 1 to 3 put the direction controls at the "2" keys.
    const shell::SkinRect r = program->dialog.skin().rect("CONTROL_BLFXStatic2");
    EXPECT_EQ(program->find<QWidget>("CONTROL_BLFXStatic")->pos(), QPoint(r.x, r.y));
}

TEST_F(LightPanelTest, dragging_the_speed_slider_writes_each_change_once_in_order) {
    program->load(1);  // speed 2: position 3
    auto *slider = program->find<BitmapSlider>("CONTROL_SpeedSlider");
    mark();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(0, 10));
    for (int x = 0; x < slider->width(); x += 2) QTest::mouseMove(slider, QPoint(x, 10));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, 10));
    std::vector<std::string> expected;
    for (const char *s : {"05", "04", "03", "02", "01", "00"})
        for (const std::string &f : batch({light(42 + 2, s)})) expected.push_back(f);
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(slider->bitmap().size(),
              QImage(QString::fromStdString(kSkinFolder + "11.bmp")).size());
    EXPECT_EQ(program->model.settings().speed, 0);
}

// ---- Effect 20 across a restart ----

TEST_F(LightPanelTest, user_modes_and_painted_keys_come_back_after_a_restart) {
    const int profile = 1;
    program->load(profile);
    program->chooseEffect(20);
    // User mode 2, renamed, painted with both tools.
    auto *modes = program->find<QComboBox>("CONTROL_umCombo");
    modes->setCurrentIndex(2);
    emit modes->activated(2);
    modes->lineEdit()->selectAll();
    QTest::keyClicks(modes->lineEdit(), "Arena");
    EXPECT_EQ(modes->itemText(2), QStringLiteral("Arena"));
    program->chooseColour("CONTROL_USERysButton", model::makeColour(255, 128, 0));
    program->click("CONTROL_USERgjStaPic1");
    // Two keys of the picture and the G keys' shared position.
    const int pen = model::litKeyPositions()[3], filled = model::litKeyPositions()[40];
    ASSERT_TRUE(program->model.paintKey(pen));
    ASSERT_TRUE(program->model.paintKey(125));
    program->chooseColour("CONTROL_USERjsButton", model::makeColour(0, 0, 200));
    program->click("CONTROL_USERgjStaPic2");
    ASSERT_TRUE(program->model.paintKey(filled));
    EXPECT_EQ(program->picture("CONTROL_USERgjStaPic2"), "user2down.bmp");
    const model::KeyColourTable before = program->model.keyColours(profile);
    EXPECT_EQ(before.colourAt(pen), model::makeColour(255, 128, 0));
    EXPECT_EQ(before.colourAt(filled), model::makeColour(0, 0, 200));
    // The other user modes keep their own names.
    const std::string otherName = modes->itemText(0).toStdString();

    // The program ends and starts again on the same keyboard.
    program.reset();
    test::disconnectCommandLink();
    ASSERT_TRUE(test::connectCommandLink(sim->dir()));
    program = std::make_unique<Program>();
    mark();
    program->load(profile);

    modes = program->find<QComboBox>("CONTROL_umCombo");
    EXPECT_EQ(modes->currentIndex(), 2);
    EXPECT_EQ(modes->currentText(), QStringLiteral("Arena"));
    EXPECT_EQ(modes->itemText(0).toStdString(), otherName);
    EXPECT_EQ(program->find<QComboBox>("CONTROL_XGcombox")->currentText().toStdString(),
              model::effectName(20));
    EXPECT_TRUE(program->find<QWidget>("CONTROL_umCombo")->isVisibleTo(&program->dialog));
    EXPECT_EQ(program->picture("CONTROL_USERgjStaPic1"), "user1up.bmp");
    EXPECT_EQ(program->picture("CONTROL_USERgjStaPic2"), "user2down.bmp");
    EXPECT_EQ(program->find<SkinColorButton>("CONTROL_USERysButton")->colour(),
              model::makeColour(255, 128, 0));
    EXPECT_EQ(program->find<SkinColorButton>("CONTROL_USERjsButton")->colour(),
              model::makeColour(0, 0, 200));
    for (int k = 0; k < model::kKeyPositions; ++k)
        EXPECT_EQ(program->model.keyColours(profile).colourAt(k), before.colourAt(k))
            << "key position " << k;
    // The reload pushed the same colours, and the keyboard holds them.
    const std::vector<std::string> reload = sent();
    const std::vector<std::string> push = keyTableBatch(profile, before);
    EXPECT_NE(std::search(reload.begin(), reload.end(), push.begin(), push.end()), reload.end());
    const sim::Keyboard kb = memory();
    EXPECT_TRUE(
        std::equal(before.rgb.begin(), before.rgb.end(), kb.colours.begin() + profile * 512));
    EXPECT_EQ(kb.light[profile * 42], 20);
}

TEST_F(LightPanelTest, number_fields_show_and_write_the_colour_they_edit) {
    auto type = [&](const char *key, const char *text) {
        auto *field = program->find<QLineEdit>(key);
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    auto fields = [&] {
        std::string shown;
        for (const char *key : {"COLOR_R", "COLOR_G", "COLOR_B"})
            shown += program->find<QLineEdit>(key)->text().toStdString() + " ";
        return shown;
    };
    // Any effect but 20: the single colour, written as choosing it from a button would.
    poke(1, 0, "0504020001102030");
    program->load(1);
    EXPECT_EQ(fields(), "16 32 48 ");
    mark();
    type("COLOR_R", "0");
    type("COLOR_G", "128");
    type("COLOR_B", "300");  // kept at 255
    EXPECT_EQ(fields(), "0 128 255 ");
    // Three changes, each its own batch; the last one holds the whole colour.
    EXPECT_TRUE(test::waitFor([&] { return sent().size() >= 12; }, std::chrono::seconds(2)));
    const std::vector<std::string> writes = sent();
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(writes.end() - 4, writes.end()),
              batch({light(42 + 4, "00"), light(42 + 5, "0080FF")}));
    EXPECT_EQ(program->find<SkinColorButton>("CONTROL_HXysButton")->colour(),
              model::makeColour(0, 128, 255));
    EXPECT_EQ(memory().light[42 + 5], 0);
    // Emptied and left: the field shows its colour again and nothing is sent.
    mark();
    auto *red = program->find<QLineEdit>("COLOR_R");
    red->clear();
    QTest::keyClick(red, Qt::Key_Return);
    EXPECT_EQ(fields(), "0 128 255 ");
    EXPECT_TRUE(sent().empty());

    // Effect 20: the current tool's colour; the paint colour is only remembered, the base
    // colour retints the keys that follow it.
    poke(1, 0, "14");
    program->load(1);
    EXPECT_EQ(program->model.settings().effect, model::kUserDefinedEffect);
    type("COLOR_G", "7");
    EXPECT_EQ(model::colourGreen(program->model.paintColour()), 7);
    EXPECT_EQ(program->find<SkinColorButton>("CONTROL_USERysButton")->colour(),
              program->model.paintColour());
    program->click("CONTROL_USERgjStaPic2");
    const Colour base = program->model.baseColour();
    EXPECT_EQ(fields(), std::to_string(model::colourRed(base)) + " " +
                            std::to_string(model::colourGreen(base)) + " " +
                            std::to_string(model::colourBlue(base)) + " ");
    type("COLOR_B", "9");
    EXPECT_EQ(model::colourBlue(program->model.baseColour()), 9);
    EXPECT_EQ(program->find<SkinColorButton>("CONTROL_USERjsButton")->colour(),
              program->model.baseColour());
}

TEST_F(LightPanelTest, a_language_change_renames_the_effects) {
    program->load(0);
    auto *list = program->find<QComboBox>("CONTROL_XGcombox");
    for (int index : {1, 0, 1}) {
        program->panel->applyLanguage(index);
        const std::string name = model::effectName(1, index);
        EXPECT_EQ(list->itemText(0).toStdString(), name) << index;
        // A reload keeps the language.
        program->panel->refresh();
        EXPECT_EQ(list->itemText(0).toStdString(), name) << index;
    }
    EXPECT_NE(model::effectName(1, 0), model::effectName(1, 1));
    // The note under the switch while it is off follows the language too.
    if (program->model.lightView()) program->click("CONTROL_DengStaPic");
    const QLabel *note = program->panel->viewNote();
    for (int index : {1, 0}) {
        program->panel->applyLanguage(index);
        const std::string effect = model::effectName(program->model.settings().effect, index);
        EXPECT_NE(note->text().toStdString().find("(" + effect + ")"), std::string::npos)
            << note->text().toStdString();
    }
}
