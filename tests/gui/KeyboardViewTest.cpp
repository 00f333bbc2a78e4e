// The keyboard view on real widgets (offscreen), on a skinned dialog built from the
// shipped Main.ini: placement, what each key shows of the active profile, the editor
// target, Flip and the arrows, resetting a profile, and painting against the virtual
// keyboard.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "KeyboardTestHost.h"
#include "SkinTestSupport.h"
#include "base/UserPaths.h"
#include "model/ConfigImage.h"
#include "model/KeyCodes.h"
#include "model/KeyboardPicture.h"
#include "model/LightUserFile.h"
#include "model/Utf16.h"
#include "storage/Settings.h"
#include "support/FrameText.h"
#include "support/SessionCalls.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"
#include "ui/controls/PngButton.h"

using namespace t44;
using model::AssignmentType;
using ui::KeyboardView;
using ui::PngButton;

namespace {

// Skins folder in the build tree. It is used both as the Main.ini source and as the picture folder
// that every host loads from.
const std::string kSkins = std::string(T44_BINARY_DIR) + "/Skins/";

// The session and config() used below come from test::SessionCalls, the fixture's only base
// besides ::testing::Test.
class KeyboardViewTest : public ::testing::Test, protected test::SessionCalls {
protected:
    // The working model is reset so assignments made by an earlier test never reach this one.
    // Profile 1 is made both the active profile and the one the lighting shows, so ShowAssignments
    // and keyColours(1) read the same block.
    void SetUp() override {
        test::qtApp();
        session.resetWorkingModel();
        session.noteActiveProfile(1);
        session.light().showProfile(1);
    }

    // The host's constructor already builds the view. Placement is done here so each test gets
    // buttons on the dialog. The takeover test builds the host itself so it can add a button
    // before PlaceKeyButtons runs.
    std::unique_ptr<test::KeyboardTestHost> makeHost(const std::string &skinFile = kSkins +
                                                                                   "Main.ini") {
        auto h = std::make_unique<test::KeyboardTestHost>(skinFile, kSkins, session);
        h->view->PlaceKeyButtons();
        return h;
    }
    // The record's own aux is passed back, so only the type and code change.
    void assign(int profile, size_t record, AssignmentType type, uint32_t code) {
        auto m = config().model();
        m->assignments->record(profile, record)
            .assign(type, code, m->assignments->record(profile, record).aux);
    }
    // Appends a macro that assignments can refer to by `id`. A macro id that was never added shows
    // an empty name.
    void addMacro(uint16_t id, const std::u16string &name) {
        auto m = config().model();
        m->macros.emplace_back();
        m->macros.back().id = id;
        m->macros.back().setName(name);
    }

    // Gives the tests a folder of their own (env.dir()), used for the modified Main.ini.
    test::UserEnvironment env;
};

}  // namespace

// Each KeyButtonTable entry must get a button named by its skin key, at the rectangle the skin
// gives that key. The nine G keys follow, and only the first five start enabled.
TEST_F(KeyboardViewTest, buttons_are_placed_from_the_skin_by_their_keys) {
    auto h = makeHost();
    const shell::SkinFile &skin = h->dialog.skin();
    ASSERT_EQ(h->view->keyButtons().size(), 115u);
    for (const model::KeyButton &k : model::KeyButtonTable) {
        const std::string key = shell::KeyButtonSkinKey(k.keyCode);
        PngButton *b = h->view->buttonFor(k.controlId);
        ASSERT_TRUE(b) << key;
        EXPECT_EQ(b->objectName().toStdString(), key);
        EXPECT_EQ(b->geometry(), ui::GeometryOf(skin.rect(key))) << key;
    }
    EXPECT_EQ(h->button("KEY_01E"), h->view->buttonFor(1058));  // A
    for (size_t g = 0; g < 9; ++g) {
        PngButton *b = h->view->buttonFor(model::GKeyControlIds[g]);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->objectName(), QStringLiteral("FUNC_G%1").arg(g + 1));
        EXPECT_EQ(b->isEnabled(), g < 5) << "G6-G9 start disabled";
    }
    for (const char *key : {"KEY_FN", "LOCK_CAPS", "LOCK_NUM", "LOCK_SCROLL", "FLIP_0", "FLIP_1",
                            "FLIP_2", "LEFT_ARROW", "RIGHT_ARROW", "KEY_D1", "KEY_D6"})
        EXPECT_TRUE(h->button(key)) << key;
    EXPECT_EQ(h->button("LEFT_ARROW")->geometry(), ui::GeometryOf(skin.rect("LEFT_ARROW")));
    EXPECT_TRUE(h->view->legendsOn());
}

// `shown` covers the records below kGKeyRecord. Any of them that no table entry maps to must find
// no button. G keys sit at kGKeyRecord + 0..8, so G2 is record 257.
TEST_F(KeyboardViewTest, a_record_finds_the_button_that_shows_it) {
    auto h = makeHost();
    std::vector<bool> shown(model::kGKeyRecord, false);
    for (const model::KeyButton &k : model::KeyButtonTable) {
        const int record = model::KeyTableIndexOf(k.keyCode);
        PngButton *b = h->view->buttonForRecord(record);
        ASSERT_TRUE(b) << record;
        EXPECT_EQ(b->objectName().toStdString(), shell::KeyButtonSkinKey(k.keyCode));
        EXPECT_EQ(b, h->view->buttonFor(k.controlId));
        shown[static_cast<size_t>(record)] = true;
    }
    for (int g = 0; g < 9; ++g)
        EXPECT_EQ(h->view->buttonForRecord(static_cast<int>(model::kGKeyRecord) + g),
                  h->button(shell::GKeySkinKey(g).c_str()))
            << g;
    // Records no button shows: keys off the picture, the second G bank, out of range.
    std::vector<int> none = {-1, static_cast<int>(model::kGKeyRecord) + 9, 1000};
    for (size_t r = 0; r < shown.size(); ++r)
        if (!shown[r]) none.push_back(static_cast<int>(r));
    // More than the three fixed cases, so at least one key off the picture is checked.
    ASSERT_GT(none.size(), 3u);
    for (int record : none) EXPECT_EQ(h->view->buttonForRecord(record), nullptr) << record;
}

// A button named KEY_FN that exists before placement is reused rather than joined by a second one.
// The host is built directly so PlaceKeyButtons runs after the button is added.
TEST_F(KeyboardViewTest, buttons_the_window_made_already_are_taken_over) {
    test::KeyboardTestHost h(kSkins + "Main.ini", kSkins, session);
    auto *fn = new PngButton(&h.dialog);
    fn->setObjectName("KEY_FN");
    h.view->PlaceKeyButtons();
    EXPECT_EQ(h.view->buttonFor(model::kFnControlId), fn);
    EXPECT_EQ(h.dialog.findChildren<PngButton *>("KEY_FN").size(), 1);
}

// The tooltip reads "key → type (detail)". Macro 3 was never added, so Q's tooltip has an empty
// name and its legend shows "?". G2 has no assignment and shows only its name. B's assignment
// belongs to profile 0, so it is invisible while profile 1 is active.
TEST_F(KeyboardViewTest, keys_show_the_active_profiles_assignments) {
    addMacro(1, u"Reload");
    assign(1, 0x1E, AssignmentType::Key, 0x030);  // A plays B
    assign(1, 0x01, AssignmentType::Macro, 1);  // Esc plays "Reload"
    assign(1, 0x10, AssignmentType::Macro, 3);  // Q plays a deleted macro
    assign(1, 256, AssignmentType::Multimedia, 7);  // G1 mutes
    assign(1, 0x3B, AssignmentType::TextBlock, 0);  // F1 types a text
    assign(0, 0x30, AssignmentType::Disabled, 0);  // B, but on another profile
    auto h = makeHost();
    h->view->ShowAssignments();
    struct Shown {
        int id;
        std::string tooltip;
        bool marked;
        QString legend;
    } shown[] = {
        {1058, "A → Key (B)", true, "B"},
        {1022, "Esc → Macro (Reload)", true, "\u25B6Reload"},
        {1044, "Q → Macro ()", true, "\u25B6?"},
        {1000, "G1 → Multimedia (Mute)", true, "Mute"},
        {1001, "G2", false, ""},
        {1010, "F1 → ", true, "\u00B6"},
        {1075, "B", false, ""},
    };
    for (const Shown &s : shown) {
        PngButton *b = h->view->buttonFor(s.id);
        EXPECT_EQ(b->buttonTooltip().toStdString(), s.tooltip) << s.id;
        EXPECT_EQ(b->assignedMark(), s.marked) << s.id;
        EXPECT_EQ(b->legend(), s.legend) << s.id;
    }
    EXPECT_EQ(h->view->buttonFor(1058)->legendCorner(), "A");
    // The checked look is the skin's marked picture.
    EXPECT_EQ(h->view->buttonFor(1058)->currentLook(), PngButton::Look::Marked);

    // Another profile, another picture; an unknown profile shows nothing assigned.
    session.noteActiveProfile(0);
    // With profile 0 active, A's profile-1 assignment disappears and B shows its Disabled entry as
    // "B → ".
    h->view->ShowAssignments();
    EXPECT_FALSE(h->view->buttonFor(1058)->assignedMark());
    EXPECT_EQ(h->view->buttonFor(1075)->buttonTooltip().toStdString(), "B → ");
    // With no active profile, nothing is marked.
    session.forgetActiveProfile();
    h->view->ShowAssignments();
    EXPECT_FALSE(h->view->buttonFor(1075)->assignedMark());

    // ClearKeyView takes marks, tints and legends off every key button.
    h->view->ClearKeyView();
    for (PngButton *b : h->view->keyButtons()) {
        EXPECT_FALSE(b->assignedMark());
        EXPECT_FALSE(b->tintOn());
        EXPECT_TRUE(b->legend().isEmpty());
    }
}

// Inserts KEY_LEGENDS=0 directly after the [SCREEN] header; 9 is the length of "[SCREEN]\n". With
// legends off, the mark and tooltip still show and only the legend stays empty.
TEST_F(KeyboardViewTest, a_skin_can_turn_the_legends_off) {
    std::ifstream in(kSkins + "Main.ini");
    std::stringstream text;
    text << in.rdbuf();
    std::string ini = text.str();
    ini.replace(ini.find("[SCREEN]\n"), 9, "[SCREEN]\nKEY_LEGENDS=0\n");
    test::writeFile(env.dir() / "Main.ini", ini);
    assign(1, 0x1E, AssignmentType::Key, 0x030);
    auto h = makeHost(env.dir() / "Main.ini");
    h->view->ShowAssignments();
    EXPECT_FALSE(h->view->legendsOn());
    PngButton *a = h->view->buttonFor(1058);
    EXPECT_TRUE(a->legend().isEmpty());
    EXPECT_TRUE(a->assignedMark());
    EXPECT_EQ(a->buttonTooltip().toStdString(), "A → Key (B)");
}

// A click emits editorRequested with the control id and makes that key the editor target on layer
// 0.
TEST_F(KeyboardViewTest, a_click_chooses_the_key_for_the_editor) {
    auto h = makeHost();
    std::vector<int> requested;
    QObject::connect(h->view.get(), &KeyboardView::editorRequested,
                     [&](int id) { requested.push_back(id); });
    h->view->buttonFor(1058)->click();  // A
    EXPECT_EQ(requested, std::vector<int>{1058});
    auto t = h->view->editorTarget();
    EXPECT_EQ(t.layer, 0);
    EXPECT_EQ(t.record, 0x1E);
    EXPECT_FALSE(t.macroOnly);
    // The key being edited stands out: normal look from the over picture.
    const QImage highlight = h->picturesOf(ui::kHighlightSet).normal;
    EXPECT_EQ(h->view->buttonFor(1058)->pictureFor(PngButton::Look::Normal), highlight);

    // Choosing Right Ctrl moves the target to record 157, and A's normal picture returns to the
    // skin set.
    h->view->buttonFor(1089)->click();  // Right Ctrl: record 157; A gets its own looks back
    EXPECT_EQ(h->view->editorTarget().record, 157);
    EXPECT_EQ(h->view->buttonFor(1058)->pictureFor(PngButton::Look::Normal),
              h->picturesOf(ui::kSkinSet).normal);

    h->view->buttonFor(1001)->click();  // G2
    EXPECT_EQ(h->view->editorTarget().record, 257);
    // openEditorFor with the macro button's id targets G9's record 264 and limits the editor to
    // macros.
    h->view->openEditorFor(1143);  // the macro button opens G9, macro only
    EXPECT_EQ(h->view->editorTarget().record, 264);
    EXPECT_TRUE(h->view->editorTarget().macroOnly);
    EXPECT_EQ(requested, (std::vector<int>{1058, 1089, 1001, 1143}));

    // D1 and Fn have nothing to edit.
    h->view->OnKeyButton(1016);
    h->view->buttonFor(model::kFnControlId)->click();
    EXPECT_EQ(requested.size(), 4u);
    EXPECT_EQ(h->view->editorTarget().controlId, 1143);
}

// Flip 0 enables F1–F4 (1010–1013) and disables D1–D6 (1016–1021). Flip 1 swaps the two groups and
// stores the state. The arrows take their source offsets from the skin's BUTTONINFO2 section.
TEST_F(KeyboardViewTest, flip_switches_f1_f4_against_d1_d6_and_is_remembered) {
    const shell::SkinFile skin(kSkins + "Main.ini");
    auto offset = [&](const char *key) {
        return ui::GeometryOf(skin.rect("BUTTONINFO2", key)).topLeft();
    };
    auto h = makeHost();
    // The arrows follow the Flip state once they have drawn themselves.
    h->dialog.show();
    // The arrow state is only valid after the dialog has shown and the arrows have drawn, so the
    // test waits for it.
    ASSERT_TRUE(test::qtWaitFor([&] { return h->view->arrowOn(true) && h->view->arrowOn(false); }));
    EXPECT_EQ(h->button("LEFT_ARROW")->sourceOffset(), offset("DOWN_ARROW_LEFT1"));
    auto f = [&](int i) { return h->view->buttonFor(1010 + i)->isEnabled(); };
    auto d = [&](int i) { return h->view->buttonFor(1016 + i)->isEnabled(); };
    EXPECT_EQ(h->view->flip(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(f(i));
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(d(i));

    h->button("FLIP_1")->click();
    EXPECT_EQ(h->view->flip(), 1);
    EXPECT_EQ(storage::ReadFlip(), 1);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(f(i));
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(d(i));
    EXPECT_EQ(h->button("LEFT_ARROW")->sourceOffset(), offset("UP_ARROW_LEFT1"));
    EXPECT_EQ(h->button("RIGHT_ARROW")->sourceOffset(), offset("UP_ARROW_RIGHT1"));
    EXPECT_TRUE(h->view->buttonFor(1014)->isEnabled()) << "F5 is not switched";

    // A new window starts flipped.
    h.reset();
    h = makeHost();
    EXPECT_EQ(h->view->flip(), 1);
    EXPECT_FALSE(f(0));
    EXPECT_TRUE(d(5));
    // Flip0 keeps its own looks whatever the state.
    EXPECT_EQ(h->button("FLIP_0")->pictureFor(PngButton::Look::Marked),
              h->picturesOf(ui::kFlipSet).checked);

    // FLIP_2 returns to state 0, and the stored value follows.
    h->button("FLIP_2")->click();
    EXPECT_EQ(storage::ReadFlip(), 0);
    EXPECT_TRUE(f(3));
    EXPECT_FALSE(d(0));
}

// Besides two assignments, the selected and aux fields of profile 1 are set directly. Reset must
// clear these too, so every record compares equal to a default KeyAssignment. Profiles 0 and 2
// must keep their values.
TEST_F(KeyboardViewTest, reset_leaves_every_record_of_the_active_block_zero) {
    assign(1, 0x1E, AssignmentType::Key, 0x030);
    assign(1, 256, AssignmentType::Macro, 1);
    assign(2, 0x1E, AssignmentType::Disabled, 0);
    {
        auto m = config().model();
        m->assignments->record(1, 300).selected = 1;
        m->assignments->record(1, 265).aux = 4865;
    }
    auto h = makeHost();
    h->view->ShowAssignments();
    h->view->ResetAssignments();
    auto m = config().model();
    for (const model::KeyAssignment &r : m->assignments->block(1))
        EXPECT_EQ(r, model::KeyAssignment{});
    EXPECT_EQ(m->assignments->record(2, 0x1E).kind(), AssignmentType::Disabled)
        << "other profiles stay";
    EXPECT_EQ(m->assignments->record(0, 256).aux, 769);
    EXPECT_FALSE(h->view->buttonFor(1058)->assignedMark());
    EXPECT_FALSE(h->view->buttonFor(1000)->assignedMark());
}

// Each key button is tinted at 50 percent, as are Fn and the macro button 1143. D1 is not tinted.
TEST_F(KeyboardViewTest, key_colours_tint_every_key_from_its_led) {
    auto h = makeHost();
    const model::KeyColourTable &table = h->light.keyColours(1);
    h->view->ShowKeyColours();
    for (size_t i = 0; i < model::KeyButtonTable.size(); ++i) {
        PngButton *b = h->view->keyButtons()[i];
        EXPECT_TRUE(b->tintOn());
        EXPECT_EQ(b->tintPercent(), 50);
    }
    EXPECT_TRUE(h->view->buttonFor(model::kFnControlId)->tintOn());
    EXPECT_TRUE(h->view->buttonFor(1143)->tintOn());
    EXPECT_FALSE(h->view->buttonFor(1016)->tintOn()) << "D1 has no colour of its own";
    (void)table;
}

// Painting: the virtual keyboard runs as a process of its own and logs every frame.
TEST_F(KeyboardViewTest, paint_mode_writes_the_clicked_keys_led_in_one_batch) {
    // The virtual keyboard runs as its own process. Disconnect closes the command link on every
    // way out of the test, including an ASSERT that returns early.
    test::SimProcess kb;
    ASSERT_TRUE(test::connectCommandLink(kb.dir()));
    struct Disconnect {
        ~Disconnect() { test::disconnectCommandLink(); }
    } disconnect;
    session.light().showProfile(0);
    base::ensureFolder(base::profileFolder());
    // Profile 0's user colour file sets the paint colour to 10,20,30, which is the 0A141E each
    // batch writes.
    test::writeFile(model::UserColourFile::pathFor(0),
                    "[PRESENTMODE]\nmode=0\n[Mode0]\ntool=0\ncolor=10,20,30\n");
    auto h = makeHost();
    ASSERT_EQ(h->light.loadLightSettingsForProfile(), 0);
    ASSERT_TRUE(h->light.setLightView(true));
    int editorRequests = 0;
    QObject::connect(h->view.get(), &KeyboardView::editorRequested, [&] { ++editorRequests; });
    size_t seen = 0;
    // Returns only the requests the keyboard received since the previous call, then moves `seen`
    // past them.
    auto frames = [&] {
        const auto requests = kb.requests();
        auto out = test::describeRequests(requests, seen);
        seen = requests.size();
        return out;
    };
    // Each LED takes three bytes in profile 0's key table. For example, A's LED 64 is written at
    // offset 192.
    auto batch = [](int led) {
        return std::vector<std::string>{"begin", "keys@" + std::to_string(3 * led) + "=0A141E",
                                        "end"};
    };

    // Any effect but 20: nothing is sent.
    ASSERT_NE(h->light.settings().effect, 20);
    h->view->refresh();
    EXPECT_FALSE(h->view->buttonFor(1014)->tintOn()) << "key colours show with effect 20 only";
    // Drops whatever the refresh sent, so the click is judged on its own.
    frames();
    h->view->buttonFor(1058)->click();
    EXPECT_EQ(frames(), std::vector<std::string>{});

    ASSERT_TRUE(h->light.selectEffect(20).ok());
    h->view->refresh();
    EXPECT_TRUE(h->view->buttonFor(1014)->tintOn());
    // Drops the frames sent while switching to effect 20.
    frames();
    struct Click {
        int id, led;
    } clicks[] = {{1058, 64}, {1000, 125}, {1004, 125}, {model::kFnControlId, 116},
                  {1016, 0},  {1089, 118}};
    for (const Click &c : clicks) {
        h->view->OnKeyButton(c.id);
        EXPECT_EQ(frames(), batch(c.led)) << c.id;
        EXPECT_TRUE(h->view->buttonFor(c.id)->tintOn()) << c.id;
    }
    // In paint mode a click only writes the LED. It never emits editorRequested.
    EXPECT_EQ(editorRequests, 0) << "paint mode never opens the editor";
}
