// The command line's answer to the core's messages. The texts the core tells (in the
// user's language) are held back and become part of the command's one line on stderr:
// the start of its error line, or a line of their own when the command ends without one
// (a refused file, a warning after a success). Questions are answered Yes only when --yes
// was given.

#include <cstdio>
#include <string>
#include <utility>

#include "Cli.h"
#include "base/Prompt.h"

namespace t44::cli {
namespace {

class CliPrompter : public base::Prompter {
public:
    explicit CliPrompter(bool yes) : yes_(yes) {}
    void tell(const std::string &text) override { told_ += (told_.empty() ? "" : " ") + text; }
    bool ask(const std::string &text) override {
        std::fprintf(stderr, "%s [%s]\n", text.c_str(),
                     yes_ ? "Yes: --yes" : "No: answer Yes with --yes");
        return yes_;
    }
    std::string take() { return std::exchange(told_, std::string()); }

private:
    bool yes_;
    std::string told_;
};

CliPrompter *gPrompter = nullptr;

}  // namespace

void installCliPrompter(bool yes) {
    static CliPrompter prompter(yes);
    gPrompter = &prompter;
    base::setPrompter(&prompter);
}

std::string takeToldTexts() { return gPrompter ? gPrompter->take() : std::string(); }

}  // namespace t44::cli
