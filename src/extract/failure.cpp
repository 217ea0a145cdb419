#include "extract/failure.h"

#include "disc/messages.h"
#include "util/tell.h"

namespace {

struct noted_failure {
    bool noted = false;
    std::string subject;
    std::string why;
};

noted_failure g_failure;

}  // namespace

void failure_note(const std::string& subject, const std::string& why)
{
    if (!g_failure.noted) {
        g_failure = {true, subject, why};
    }
}

void failure_tell(const char* name)
{
    if (g_failure.noted) {
        tell(shown(g_failure.subject) + ": " + g_failure.why);
    } else {
        tell(shown(name) + ": " + reason_of(msg::batch_not_converted));
    }
    failure_forget();
}

void failure_forget()
{
    g_failure = noted_failure{};
}
