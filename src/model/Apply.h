#pragma once
// Apply: the moment the working model reaches the keyboard.
//
// writeConfiguration freezes the working model into the apply snapshot, encodes its
// macros into one macro area image and the key assignments of the profiles to write into
// key matrices, and sends them as one batch:
//   beginBatch, writeMacroArea (the whole image), writeKeyMatrix per profile in ascending
//   order, endBatch
// A batch of an n-byte image and k profiles costs 2 + ceil(n / 56) + 7k exchanges.
//
// The macro image carries the macros' names when it fits the keyboard's macro area with
// them; otherwise it goes without names (the session then tells the user
// "EXTRA_PROFILE_SPACE_TIGHT"). When it does not fit even without names nothing is sent
// (and the user is told "EXTRA_MACRO_TOO_LONG").

#include <array>
#include <functional>
#include <vector>

#include "model/ConfigImage.h"

namespace t44::model {

// What the main window lends Apply, import and the reading of the keyboard: its
// `modified` flag (setModified also enables or disables the Apply button), its progress
// picture (shown while a batch is sent; the picture animates on its own, so both calls
// return at once), and the redraw of the key buttons after the working model changed.
class ApplyHost {
public:
    virtual ~ApplyHost() = default;
    virtual bool modified() const = 0;
    virtual void setModified(bool modified) = 0;
    virtual void showProgress() {}
    virtual void hideProgress() {}
    virtual void refreshKeys() {}
};

// A host with nothing to show: just the flag (the command-line tool, tests).
class PlainApplyHost : public ApplyHost {
public:
    explicit PlainApplyHost(bool modified = false) : modified_(modified) {}
    bool modified() const override { return modified_; }
    void setModified(bool modified) override { modified_ = modified; }

private:
    bool modified_;
};

// The result writeConfiguration gives when it sent nothing: the macros do not fit or there
// is no working model. (When the active profile cannot be read the result is NoKeyboard.)
inline constexpr int kNothingSent = 2;
// The result of a write the keyboard answered with success but did not keep: reading the
// area back gave other bytes than were sent.
inline constexpr int kNotKept = 3;

// What one writeConfiguration did.
struct WriteReport {
    bool ok = false;  // every command of the batch succeeded
    // The result code of the first command that failed, NoKeyboard when the active profile
    // cannot be read, kNothingSent, or success.
    int result = kNothingSent;
    bool tooLong = false;  // the macros do not fit even without names; nothing was sent
    bool withoutNames = false;  // the batch went, its macro image without the names
};

// What one batch carries: the macro area image and the key matrix of each profile written,
// in ascending profile order.
struct ConfigurationBytes {
    std::vector<uint8_t> macroArea;
    std::vector<int> profiles;
    std::vector<KeyMatrixBlock> matrices;
};

// The first half of writeConfiguration: freezes the working model into the apply snapshot
// and encodes it into `out`, sending nothing. The report's result is success when `out`
// is ready to send; otherwise as writeConfiguration reports it (kNothingSent, tooLong,
// NoKeyboard). `alsoWrite` adds profiles to the batch (those whose keys play macros that
// moved). The caller holds the model lock and the apply lock until it has sent.
WriteReport encodeConfiguration(ConfigImage &image, bool allProfiles,
                                const std::function<int()> &activeProfile, ConfigurationBytes &out,
                                std::array<bool, 3> alsoWrite = {});
// The second half: sends `bytes` as one batch and fills in ok and result.
void sendConfiguration(const ConfigurationBytes &bytes, WriteReport &report);

// Writes the working model of `image` to the keyboard: the macro image and the key matrix
// of the active profile, or of profiles 0, 1 and 2 when `allProfiles`. `activeProfile`
// gives the active profile (-1 when the keyboard does not answer); it is asked only when
// one profile is written and the macros fit. Not ok when the macros do not fit, the active
// profile cannot be read, there is no working model, or any command of the batch failed
// (the batch still runs to its end, so the keyboard is never left inside an open batch).
// Takes the model lock, then the apply lock.
WriteReport writeConfiguration(ConfigImage &image, bool allProfiles,
                               const std::function<int()> &activeProfile,
                               std::array<bool, 3> alsoWrite = {});

}  // namespace t44::model
