#pragma once
// The help page, "Help/index.html" in the program's data folder, opened with the
// desktop's browser: from the main window's help button and F1, the about box and the
// profile manager.

#include <string>

namespace t44::ui {

std::string HelpPagePath();
// Opens the page; false when the desktop could not open it, after telling the user where
// the page is.
bool OpenHelpPage();
// The same for a web address (the link and social-network buttons).
bool OpenAddress(const std::string &address);

}  // namespace t44::ui
