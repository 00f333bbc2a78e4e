#pragma once
// A session with its use cases called as the window calls them: the texts a use case
// gives back are told through the prompter (which the tests record), and each call says
// whether it fully succeeded. Test fixtures derive from it.

#include <string>

#include "base/Prompt.h"
#include "model/Apply.h"
#include "session/Session.h"
#include "storage/ProfileStore.h"

namespace t44::test {

class SessionCalls {
protected:
    model::ConfigImage &config() { return session.image(); }

    bool LoadFromKeyboard(model::ApplyHost &host, bool keepModified = false) {
        return session.loadFromKeyboard(host, keepModified);
    }
    // The keyboard's profiles as the working model, else an empty profile.
    bool loadWorkingModelFromKeyboard() {
        model::PlainApplyHost host;
        return session.loadFromKeyboard(host);
    }
    bool ImportProfile(const std::string &path, model::ApplyHost &host,
                       session::Outcome *outcome = nullptr) {
        return told(session.importFile(path, host), outcome);
    }
    bool ApplyWorkingModel(model::ApplyHost &host, session::Outcome *outcome = nullptr) {
        return told(session.apply(host), outcome);
    }
    bool writeConfiguration(bool allProfiles) {
        return told(session.writeWorkingModel(allProfiles), nullptr);
    }
    bool ExportProfile(const std::string &path) { return session.exportFile(path); }
    // The keyboard's profiles into a profile file: 1 when read and written, else 0.
    int DumpKeyboardToProfile(const std::string &path, int *readResult = nullptr) {
        model::ProfileImage read;
        const int r = session.readKeyboard(read);
        if (readResult) *readResult = r;
        return r == device::ResultCode::Success && storage::WriteProfileFile(path, read) ? 1 : 0;
    }

    session::Session session;

private:
    static bool told(const session::Outcome &out, session::Outcome *keep) {
        base::tellAll(out.tell);
        if (keep) *keep = out;
        return out.ok();
    }
};

}  // namespace t44::test
