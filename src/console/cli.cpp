#include "console/cli.h"

#include "console/discs.h"
#include "disc/disc.h"
#include "disc/messages.h"
#include "platform/platform.h"
#include "util/status.h"
#include "util/tell.h"

namespace {

// The names on the command line are shown as typed, but for control
// characters.
cli_options misuse(msg problem, const std::string& named = "")
{
    cli_options o;
    o.action = cli_action::misuse;
    o.problem = named.empty() ? reason_of(problem) : reason_of(problem, {shown_name(named)});
    return o;
}

cli_options answer(cli_action action)
{
    cli_options o;
    o.action = action;
    return o;
}

// The value of the last known --lang before "--", wherever it stands, so
// that "--help --lang=ja" and "--bogus --lang=ja" answer in Japanese; ""
// when none is there.
std::string lang_given(const std::vector<std::string>& args)
{
    std::string lang;
    for (size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
        if (args[i] == "--lang=ja" || args[i] == "--lang=en") {
            lang = args[i].substr(7);
        }
    }
    return lang;
}

bool starts_with(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

namespace {

// Adds `name` to the discs; a DISC named again by --disc4 is the same disc.
// False when --disc4 names it twice.
bool add_disc(cli_options* o, const std::string& name, bool disc4)
{
    if (disc4) {
        for (cli_disc& d : o->discs) {
            if (d.name == name) {
                bool again = d.disc4;
                d.disc4 = true;
                return !again;
            }
        }
    } else {
        for (const cli_disc& d : o->discs) {
            if (d.disc4 && d.name == name) {
                return true;
            }
        }
    }
    o->discs.push_back({name, disc4});
    return true;
}

// Sets a flag option once; false when it was set already.
bool set_once(bool* flag)
{
    bool again = *flag;
    *flag = true;
    return !again;
}

enum class valued { no, given, missing };

// Whether args[*i] is the option `name` ("-o", "--output", "--disc4") with
// its value: "NAME VALUE", "--NAME=VALUE", "-oVALUE".
valued option_value(const std::vector<std::string>& args, size_t* i, const std::string& name,
                    std::string* value)
{
    const std::string& a = args[*i];
    if (a == name) {
        if (*i + 1 == args.size()) {
            return valued::missing;
        }
        *value = args[++*i];
        return valued::given;
    }
    const std::string lead = name.size() == 2 ? name : name + "=";
    if (starts_with(a, lead.c_str())) {
        *value = a.substr(lead.size());
        return valued::given;
    }
    return valued::no;
}

}  // namespace

cli_options cli_parse(const std::vector<std::string>& args)
{
    cli_options o;
    bool options_end = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options_end || a.size() < 2 || a[0] != '-') {
            if (a.empty()) {
                return misuse(msg::cli_empty_argument);
            }
            add_disc(&o, a, false);
            continue;
        }
        std::string value;
        valued out = valued::no;
        for (const char* name : {"-o", "--output"}) {
            out = out == valued::no ? option_value(args, &i, name, &value) : out;
        }
        valued disc4 = out == valued::no ? option_value(args, &i, "--disc4", &value) : valued::no;
        if (out == valued::missing || disc4 == valued::missing) {
            return misuse(disc4 == valued::missing ? msg::cli_needs_disc : msg::cli_needs_folder,
                          a);
        }
        if (a == "--") {
            options_end = true;
        } else if (a == "--help" || a == "-h") {
            return answer(cli_action::help);
        } else if (a == "--version") {
            return answer(cli_action::version);
        } else if (out == valued::given) {
            if (value.empty()) {
                return misuse(msg::cli_no_folder);
            }
            if (!set_once(&o.has_out_dir)) {
                return misuse(msg::cli_given_twice, "-o");
            }
            o.out_dir = value;
        } else if (disc4 == valued::given) {
            if (value.empty()) {
                return misuse(msg::cli_disc4_no_disc);
            }
            if (!add_disc(&o, value, true)) {
                return misuse(msg::cli_disc4_twice, value);
            }
        } else if (starts_with(a, "--lang=")) {
            o.lang = a.substr(7);
            if (o.lang != "ja" && o.lang != "en") {
                return misuse(msg::cli_lang_value);
            }
        } else if (a == "--pcm" || a == "--movie" || a == "--list") {
            bool* flag = a == "--pcm" ? &o.pcm : a == "--movie" ? &o.movie : &o.list;
            if (!set_once(flag)) {
                return misuse(msg::cli_given_twice, a);
            }
        } else {
            return misuse(msg::cli_unknown_option, a);
        }
    }
    if (o.list && o.discs.empty()) {
        // The drive question would put the dialogue into the listing.
        return misuse(msg::cli_list_needs_disc);
    }
    return o;
}

const char* cli_usage_line()
{
    return "usage: orum-voice [-o DIR] [--pcm] [--movie] [--disc4=DISC]... [--list] [DISC...]\n";
}

std::string cli_usage(msg_lang lang)
{
    // The synopsis is the same in both languages.
    std::string text = std::string(cli_usage_line()) + "       orum-voice --help | -h\n"
                                                       "       orum-voice --version\n";
    const std::initializer_list<std::initializer_list<msg>> paragraphs = {
        {msg::help_intro},
        {msg::help_disc, msg::help_discs, msg::help_output, msg::help_pcm, msg::help_movie,
         msg::help_disc4, msg::help_list, msg::help_lang, msg::help_help, msg::help_version},
        {msg::help_questions, msg::help_drive_prompt, msg::help_menu_prompt, msg::help_disc_prompt,
         msg::help_typed_ahead},
        {msg::help_status},
    };
    for (const std::initializer_list<msg>& paragraph : paragraphs) {
        text += "\n";
        for (msg item : paragraph) {
            text += msg_text(item, lang);
        }
    }
    return text;
}

int run_cli(const std::vector<std::string>& args)
{
    cli_options o = cli_parse(args);
    const std::string lang = o.lang.empty() ? lang_given(args) : o.lang;
    msg_use(lang == "ja" ? msg_lang::ja : lang == "en" ? msg_lang::en : os_language());
    switch (o.action) {
    case cli_action::help:
        con_never_wait();
        con_text_in(cli_usage(msg_language()).c_str(), msg_language());
        con_flush();
        return ST_OK;
    case cli_action::version:
        con_never_wait();
        con_text("orum-voice 1.01\n");
        con_flush();
        return ST_OK;
    case cli_action::misuse:
        tell(o.problem);
        con_error(cli_usage_line());
        con_error_in((msg_text(msg::cli_try_help, msg_language()) + "\n").c_str(), msg_language());
        return CLI_MISUSE;
    case cli_action::run:
        break;
    }
    return run_discs(o);
}
