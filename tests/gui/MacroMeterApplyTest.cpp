// The macro memory meter against the virtual keyboard as a separate process with a
// macro area of 128 bytes: what the meter says before Apply is what Apply then does, read
// back from the keyboard's memory.

#include <gtest/gtest.h>

#include <QComboBox>

#include "KeyEditorDialogSupport.h"
#include "base/Language.h"
#include "device/Protocol.h"
#include "model/Apply.h"
#include "session/Session.h"
#include "storage/ProfileStore.h"
#include "support/Files.h"
#include "ui/editors/MacroMemoryMeter.h"
#include "ui/editors/MacroPage.h"

using namespace t44;
using namespace t44::test;
using model::MacroImageFit;

namespace {

constexpr auto macro = test::sampleMacro;

// The keyboard's macro area as it stands: its header, then as many bytes as it says.
std::vector<uint8_t> readMacroArea() {
    std::vector<uint8_t> header(16);
    if (device::readMacroArea(header.data(), header.size()) != device::ResultCode::Success)
        return {};
    const size_t size = header[2] | header[3] << 8;
    std::vector<uint8_t> area(std::max<size_t>(size, 16));
    if (device::readMacroArea(area.data(), area.size()) != device::ResultCode::Success) return {};
    return area;
}

}  // namespace

TEST(MacroMeterApply, the_meter_says_before_apply_what_apply_then_does) {
    qtApp();
    UserEnvironment env;
    RecordingPrompter prompts(true);
    SimProcess sim({"--macro-units", "1"});
    ASSERT_TRUE(sim.running());
    session::Session session;
    model::ConfigImage &image = session.image();
    ASSERT_TRUE(connectCommandLink(sim.dir()));
    device::DeviceInfo info;
    ASSERT_EQ(device::readDeviceInfo(info), device::ResultCode::Success);
    image.setMacroCapacity(info.macroUnits() * 128u);
    ASSERT_EQ(image.macroCapacity(), 128u);
    model::PlainApplyHost applyHost;
    ASSERT_TRUE(session.loadFromKeyboard(applyHost));

    FakeEditorHost host{image};
    ui::KeyEditorDialog dlg(host, image, std::string(T44_BINARY_DIR) + "/Skins/");
    struct Case {
        const char *what;
        model::MacroList macros;
        MacroImageFit fit;
        std::vector<std::string> told;
    } cases[] = {
        {"full size 128", {macro(u"thirteen-char", 1, 20)}, MacroImageFit::WithNames, {}},
        {"minimal 128, full 132",
         {macro(u"x", 1, 12), macro(u"y", 2, 13)},
         MacroImageFit::WithoutNames,
         {base::LangText("EXTRA_PROFILE_SPACE_TIGHT")}},
        {"minimal 130",
         {macro(u"", 1, 8), macro(u"", 2, 8), macro(u"", 3, 8)},
         MacroImageFit::TooLong,
         {base::LangText("EXTRA_MACRO_TOO_LONG")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The macros as the editor finds them; it opens for G9 on the macro page.
        image.model()->macros = c.macros;
        const std::vector<uint8_t> before = readMacroArea();
        ASSERT_TRUE(dlg.OpenKeyEditorAsync(ui::kMacroOnlyButton));
        const model::MacroMemoryFigures shown = dlg.macroPage().meter().figures();
        EXPECT_EQ(shown.fit, c.fit);
        EXPECT_EQ(shown.capacity, 128u);
        dlg.accept();

        prompts.clear();
        applyHost.setModified(true);
        const session::Outcome outcome = session.apply(applyHost);
        base::tellAll(outcome.tell);  // as the window tells them
        const bool applied = outcome.ok();
        EXPECT_EQ(prompts.texts(), c.told);
        const std::vector<uint8_t> after = readMacroArea();
        ASSERT_GE(after.size(), 16u);
        if (c.fit == MacroImageFit::TooLong) {
            EXPECT_FALSE(applied);
            EXPECT_EQ(after, before) << "nothing was written";
            continue;
        }
        EXPECT_TRUE(applied);
        EXPECT_EQ(after.size(),
                  c.fit == MacroImageFit::WithNames ? shown.sizes.full : shown.sizes.minimal);
        EXPECT_EQ(after[6], c.fit == MacroImageFit::WithNames ? 1 : 0) << "the names flag";
        EXPECT_EQ(dlg.macroPage().meter().bytesWritten(), after.size());
    }
    disconnectCommandLink();
}
