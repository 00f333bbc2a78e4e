// The main window's way back: the undo of the newest change and the change history list.
// Going back is a keyboard job like Apply: it runs on the worker thread, and the keys and
// the lighting are shown again from the keyboard when it has ended.

#include <memory>

#include "base/EventLog.h"
#include "base/Language.h"
#include "base/Prompt.h"
#include "ui/main/LightPanel.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ProfileBar.h"

namespace t44::ui {

using base::logEvent;

bool MainWindow::undoChange(std::optional<uint32_t> id) {
    if (exiting_ || jobs_.busy()) return false;
    if (modified_ && !base::prompter().ask(base::LangText("HISTORY_DROP_EDITS"))) return false;
    logEvent("main: undo " + (id ? std::to_string(*id) : std::string("newest")));
    auto outcome = std::make_shared<session::Outcome>();
    return jobs_.start(
        [this, id, outcome] {
            *outcome = session_.undo(id, *this);
            return outcome->ok();
        },
        [this, outcome](bool ok) {
            // The lighting model lives on this thread: it reads the keyboard again here.
            session_.light().loadLightSettings();
            lightPanel_->refresh();
            armPreview();
            profileBar_->BuildProfileMenu(false);
            base::tellAll(outcome->tell);
            // A keyboard that is not there says nothing of its own: the undo would look done.
            if (outcome->written == device::ResultCode::NoKeyboard && outcome->tell.empty())
                base::prompter().tell(base::LangText("MAIN_NO_DEVICE_PROMPT"));
            logEvent(ok ? "main: undo done" : "main: undo failed");
        });
}

void MainWindow::openHistory() {
    if (exiting_ || jobs_.busy()) return;
    if (!history_) history_ = new HistoryDialog([this](uint32_t id) { undoChange(id); }, this);
    if (history_->isVisible()) return;
    registerEditor(history_);
    history_->openWith(session_.history().list());
}

}  // namespace t44::ui
