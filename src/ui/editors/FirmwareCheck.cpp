/*
 * Reads the connected keyboard's firmware version and, when it falls in the too-old range, asks
 * the user whether to update, starts the updater on OK and then ends the process on either answer.
 * CheckFirmwareVersion holds that decision and takes its prompt, launcher and exit as callables.
 * RunFirmwareCheck wires in the message box, a detached process start and an immediate process
 * exit.
 */
#include "ui/editors/FirmwareCheck.h"

#include <unistd.h>

#include <QMessageBox>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/EventLog.h"
#include "base/ProgramPaths.h"
#include "device/Protocol.h"
#include "shell/qt/MessageBoxPrompter.h"

namespace t44::ui {

// Version 0 is excluded because RunFirmwareCheck turns a failed read into 0. For example, 260 is
// too old, while 0 and 261 are not.
bool FirmwareTooOld(uint16_t version) { return version >= 1 && version < kLowestAcceptedFirmware; }

void CheckFirmwareVersion(uint16_t version, const FirmwareCheckActions &actions) {
    base::logEvent("firmware: version " + std::to_string(version));
    if (!FirmwareTooOld(version)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A missing askUpdate counts as Cancel, so the program still ends, just without the updater.
    const bool ok = actions.askUpdate && actions.askUpdate();
    base::logEvent(ok ? "firmware: answer OK" : "firmware: answer Cancel");
    if (ok) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (actions.startUpdater) actions.startUpdater();
    }
    // Reached after either answer. Only an empty endProgram lets the check return and the program
    // go on.
    if (actions.endProgram) actions.endProgram();
}

std::string UpdaterFolder() { return base::programPaths().program("Help/"); }

// The updater's name is appended directly to the folder string UpdaterFolder returns.
std::string UpdaterPath() { return UpdaterFolder() + "FLASHKIT-0105"; }

bool StartUpdater() {
    // Detached, so the updater keeps running after this process exits in the next step. The
    // argument goes as a list entry, not through a shell.
    const bool started = QProcess::startDetached(QString::fromStdString(UpdaterPath()),
                                                 {QString::fromLatin1(kUpdaterArgument)},
                                                 QString::fromStdString(UpdaterFolder()));
    base::logEvent(started ? "firmware: updater started" : "firmware: updater not started");
    return started;
}

bool AskFirmwareUpdate() {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kFirmwarePromptCaption),
                    QString::fromLatin1(kFirmwarePromptText),
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setObjectName(QStringLiteral("FIRMWARE_PROMPT"));
    box.setDefaultButton(QMessageBox::Ok);
    shell::qt::StyleMessageBox(box, box.windowTitle());
    // Any way of closing other than OK, including Cancel or Escape, gives false.
    return box.exec() == QMessageBox::Ok;
}

void RunFirmwareCheck() {
    device::DeviceInfo info;
    // A failed read gives version 0, which FirmwareTooOld accepts, so no prompt appears.
    const uint16_t version =
        device::readDeviceInfo(info) == device::ResultCode::Success ? info.firmwareVersion() : 0;
    CheckFirmwareVersion(version, {AskFirmwareUpdate, [] { StartUpdater(); },
                                   [] {
                                       // At once: the main window's exit path does not run, and the
                                       // worker threads are left as they are; the instance lock and
                                       // the keyboard go with the process.
                                       base::logEvent("firmware: program ends");
                                       // _exit skips atexit handlers and stdio flushing, so the
                                       // log is closed and every stdio stream flushed by hand
                                       // first.
                                       base::closeEventLog();
                                       std::fflush(nullptr);
                                       ::_exit(0);
                                   }});
}

}  // namespace t44::ui
