#include "ui/main/PreviewView.h"

#include "ui/main/MainWindow.h"

namespace t44::ui {

void PreviewView::step() {}

}  // namespace t44::ui
