#include "ui/main/ProfileBar.h"

#include "ui/main/MainWindow.h"

namespace t44::ui {

void ProfileBar::create() {}

void ProfileBar::refreshProfileButtons() {}

void ProfileBar::onMenuCommand(int) {}

void ProfileBar::openProfileManager() {}

}  // namespace t44::ui
