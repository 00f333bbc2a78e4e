#pragma once
// The main window's commands, as its controls, the tray menu and the button menu send
// them: the controls' ids (shell::MainId, beside the skin keys) and the menus' own.

#include "shell/SkinKeys.h"
#include "shell/qt/TrayIcon.h"

namespace t44::ui::MainId {

using namespace shell::MainId;
inline constexpr int TrayOpen = shell::TrayIcon::kCommandOpen,
                     TrayAbout = shell::TrayIcon::kCommandAbout,
                     TrayExit = shell::TrayIcon::kCommandExit;
inline constexpr int MenuImport = 32776, MenuExport = 32777;
// The profile rules window, from the button menu and the tray menu.
inline constexpr int MenuRules = 32778;
// The button menu's undo of the newest snapshot and its change history.
inline constexpr int MenuUndo = 32779, MenuHistory = 32780;

}  // namespace t44::ui::MainId
