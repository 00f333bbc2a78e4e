#pragma once
// The Open and Save dialogs for profile files: the filters "(*.fwc)" and "(*)", the default
// extension "fwc", and a question before an existing file is replaced.

#include <QString>
#include <string>

class QWidget;

namespace t44::ui {

// `initial` is the name the dialog starts with: a path (its folder is opened) or a name
// such as "*.fwc". Returns the chosen path, or an empty text when the user cancels.
std::string ChooseProfileFile(QWidget *parent, bool save, const QString &initial);

}  // namespace t44::ui
