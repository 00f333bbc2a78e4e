/*
 * Opens the help page or a web address with the desktop's handler; when that fails, it tells the
 * user the path or the address instead.
 */
#include "ui/main/Help.h"

#include <QDesktopServices>
#include <QUrl>

#include "base/EventLog.h"
#include "base/Language.h"
#include "base/ProgramPaths.h"
#include "base/Prompt.h"

namespace t44::ui {

std::string HelpPagePath() { return base::programPaths().data("Help/index.html"); }

namespace {

// Without a browser the user still learns where the page is.
bool openOrSay(const QUrl &url, const std::string &shown) {
    if (QDesktopServices::openUrl(url)) return true;
    base::prompter().tell(base::LangFormatString("MAIN_NO_BROWSER", shown));
    return false;
}

}  // namespace

bool OpenHelpPage() {
    const std::string path = HelpPagePath();
    base::logEvent("help: " + path);
    // The path becomes a file URL for the browser, while the plain path is what the user is told.
    return openOrSay(QUrl::fromLocalFile(QString::fromStdString(path)), path);
}

bool OpenAddress(const std::string &address) {
    return openOrSay(QUrl(QString::fromStdString(address)), address);
}

}  // namespace t44::ui
