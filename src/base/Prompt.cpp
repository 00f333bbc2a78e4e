/*
 * Sends user messages to the installed Prompter, or to a stderr fallback that prints every text
 * and answers every question No. The pointer is atomic, and tellAll looks it up again for each
 * text.
 */
#include "base/Prompt.h"

#include <atomic>
#include <cstdio>

namespace t44::base {
namespace {

class StderrPrompter : public Prompter {
public:
    void tell(const std::string &text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    bool ask(const std::string &text) override {
        std::fprintf(stderr, "%s [answered No]\n", text.c_str());
        return false;
    }
};

StderrPrompter gDefault;
std::atomic<Prompter *> gPrompter{nullptr};

}  // namespace

void setPrompter(Prompter *p) { gPrompter = p; }

Prompter &prompter() {
    Prompter *p = gPrompter;
    return p ? *p : gDefault;
}

void tellAll(const Messages &messages) {
    for (const std::string &text : messages) prompter().tell(text);
}

}  // namespace t44::base
