#include "util/tell.h"

#include "disc/disc.h"
#include "disc/messages.h"
#include "platform/platform.h"

namespace {

bool g_hint_told = false;
std::string g_command;  // the words before a hint's disc; "" for "orum-voice "

}  // namespace

std::string shown(const std::string& bytes)
{
    return shown_name(data_utf8(bytes));
}

void tell(const std::string& line)
{
    con_flush();
    const msg_lang lang = reason_language(line, msg_language());
    con_error_in(("orum-voice: " + reason_text(line, lang) + "\n").c_str(), lang);
}

void tell_hint(const std::string& line)
{
    if (!g_hint_told) {
        g_hint_told = true;
        tell(line);
    }
}

bool hint_told()
{
    return g_hint_told;
}

void hints_forget()
{
    g_hint_told = false;
}

std::string hint_command(const std::string& disc)
{
    return (g_command.empty() ? "orum-voice " : g_command) + command_word(disc);
}

void hints_command_before(const std::string& words)
{
    g_command = words;
}
