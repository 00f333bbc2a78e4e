#include "ui/main/Help.h"

#include <QDesktopServices>
#include <QUrl>

#include "base/EventLog.h"
#include "base/ProgramPaths.h"

namespace t44::ui {

std::string HelpPagePath() { return base::programPaths().data("Help/index.html"); }

bool OpenHelpPage() {
    const std::string path = HelpPagePath();
    base::logEvent("help: " + path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace t44::ui
