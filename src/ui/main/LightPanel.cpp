#include "ui/main/LightPanel.h"

#include "ui/main/MainWindow.h"

namespace t44::ui {

void LightPanel::create() {}

void LightPanel::refresh() {}

}  // namespace t44::ui
