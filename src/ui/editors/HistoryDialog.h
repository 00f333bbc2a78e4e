#pragma once
// HistoryDialog: the list of the snapshots kept before each write to the keyboard, newest
// first, in the profile manager's skin (Skins/Profile.ini: its background, list and OK and
// Cancel buttons). OK goes back to the chosen snapshot through the window; Cancel closes.

#include <cstdint>
#include <functional>
#include <vector>

#include "session/History.h"
#include "ui/controls/BaseDialog.h"
#include "ui/controls/SkinImages.h"

class QLabel;

namespace t44::ui {

class ReportList;

class HistoryDialog : public BaseDialog {
    Q_OBJECT
public:
    using GoBack = std::function<void(uint32_t id)>;

    explicit HistoryDialog(GoBack goBack, QWidget *parent = nullptr);
    HistoryDialog(GoBack goBack, const std::string &skinFile, const std::string &skinFolder,
                  QWidget *parent = nullptr);

    // Fills the list from `snapshots` (oldest first, as History::list gives them) and shows
    // the dialog without waiting.
    void openWith(const std::vector<session::Snapshot> &snapshots);
    ReportList *list() const { return list_; }
    // The snapshot of the selected row, or 0 when none is selected.
    uint32_t selectedId() const;

public slots:
    void accept() override;
    void reject() override;

protected:
    // The background, with the profile manager's buttons this dialog has not (Add, Load,
    // Delete, Apply: the skin draws their looks into its background) painted over in the
    // colour beside each.
    void paintEvent(QPaintEvent *event) override;

private:
    void placeControls();

    GoBack goBack_;
    ReportList *list_ = nullptr;
    QLabel *hint_ = nullptr;
    std::vector<uint32_t> ids_;  // the snapshot of each row, in row order
    SkinPictureSet pictures_;
};

}  // namespace t44::ui
