#include "console/cli.h"

#include "console/discs.h"
#include "disc/disc.h"
#include "disc/messages.h"
#include "platform/platform.h"
#include "util/status.h"
#include "util/tell.h"

namespace {

// The names on the command line are shown as typed, but for control
// characters; a reason of the table is safe as it is.
cli_options misuse(const std::string& problem)
{
    cli_options o;
    o.action = cli_action::misuse;
    o.problem = shown_name(problem);
    return o;
}

cli_options misuse(msg problem)
{
    cli_options o = misuse(std::string());
    o.problem = reason_of(problem);
    return o;
}

cli_options answer(cli_action action)
{
    cli_options o;
    o.action = action;
    return o;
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
                return misuse("an empty argument names no disc");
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
            return misuse("option '" + a + "' needs " +
                          (disc4 == valued::missing ? "a disc" : "a folder"));
        }
        if (a == "--") {
            options_end = true;
        } else if (a == "--help" || a == "-h") {
            return answer(cli_action::help);
        } else if (a == "--version") {
            return answer(cli_action::version);
        } else if (out == valued::given) {
            if (value.empty()) {
                return misuse("option '-o' names no folder");
            }
            if (!set_once(&o.has_out_dir)) {
                return misuse("option '-o' given twice");
            }
            o.out_dir = value;
        } else if (disc4 == valued::given) {
            if (value.empty()) {
                return misuse("option '--disc4' names no disc");
            }
            if (!add_disc(&o, value, true)) {
                return misuse("option '--disc4' names '" + value + "' twice");
            }
        } else if (starts_with(a, "--lang=")) {
            o.lang = a.substr(7);
            if (o.lang != "ja" && o.lang != "en") {
                return misuse(msg::cli_lang_value);
            }
        } else if (a == "--pcm" || a == "--movie" || a == "--list") {
            bool* flag = a == "--pcm" ? &o.pcm : a == "--movie" ? &o.movie : &o.list;
            if (!set_once(flag)) {
                return misuse("option '" + a + "' given twice");
            }
        } else {
            return misuse("unknown option '" + a + "'");
        }
    }
    if (o.list && o.discs.empty()) {
        // The drive question would put the dialogue into the listing.
        return misuse("option '--list' needs a disc to list (D: for the drive D:)");
    }
    return o;
}

const char* cli_usage_line()
{
    return "usage: orum-voice [-o DIR] [--pcm] [--movie] [--disc4=DISC]... [--list] [DISC...]\n";
}

const char* cli_usage()
{
    return "usage: orum-voice [-o DIR] [--pcm] [--movie] [--disc4=DISC]... [--list] [DISC...]\n"
           "       orum-voice --help | -h\n"
           "       orum-voice --version\n"
           "\n"
           "Extracts the voices of \"ORUM -Vendrasil RPG-\" from its disc as WAV files.\n"
           "Without DISC it asks for the drive letter of the disc.  The whole game:\n"
           "  orum-voice --pcm --movie -o voices disc1.cue disc2.cue disc3.cue --disc4=disc4.cue\n"
           "\n"
           "  DISC              the game disc: a folder holding its files, a drive\n"
           "                    (D: on Windows, /dev/sr0 on Linux), an ISO image\n"
           "                    (.iso), a raw image (.bin, .img, .mdf), the CUE sheet\n"
           "                    (.cue) of one, or a CloneCD (.ccd), Alcohol 120%\n"
           "                    (.mds), Nero (.nrg), cdrdao (.toc) or ECM (.ecm) rip;\n"
           "                    the kind is told from the content, not the name.\n"
           "                    One voice file (A.PCM, E001.EPK) is converted alone.\n"
           "                    D:, D:\\ and D:/ name drive D, on Linux as the\n"
           "                    answer d does.\n"
           "  DISC...           several discs, done in turn, each into a folder of\n"
           "                    its own inside DIR named after it (disc1.cue into\n"
           "                    disc1, D: into D); on Windows, rips dropped together\n"
           "  -o, --output DIR  write the WAV files into DIR, made when missing,\n"
           "                    instead of the current folder\n"
           "      --pcm         convert the PCM voice files, asking nothing\n"
           "      --movie       convert the voices of the movie files, asking\n"
           "                    nothing; with --pcm the movies come first\n"
           "      --disc4=DISC  DISC is the fourth disc: its PCM voices at 18000 Hz\n"
           "                    (the others at 22050 Hz), without the disc question;\n"
           "                    it is done in its place\n"
           "      --list        write nothing: print, for each voice file, a line\n"
           "                    of fields parted by tabs, in plain ASCII:\n"
           "                      PCM  NAME  SIZE  WAV-NAME  SECONDS\n"
           "                      EPK  NAME  SIZE  VOICES  RATE  SECONDS\n"
           "                    (SIZE in bytes, SECONDS with six decimals; in a\n"
           "                    name, a byte outside printable ASCII and the\n"
           "                    backslash are written \\xHH); --pcm or --movie\n"
           "                    lists only their files.  It needs a DISC (D: for\n"
           "                    the drive D:); of several, each WAV-NAME is given\n"
           "                    inside its disc's folder (disc2/A.WAV).\n"
           "      --lang=LANG   the reasons and hints on standard error in LANG,\n"
           "                    ja (Japanese) or en (English); without it the\n"
           "                    first of LC_ALL, LC_MESSAGES and LANG that is set\n"
           "                    decides (ja... Japanese), on Windows the user's\n"
           "                    display language\n"
           "  -h, --help        show this text and exit\n"
           "      --version     show the version and exit\n"
           "\n"
           "The questions are in Japanese; the answers, each ended with Enter:\n"
           "  drive letter >    the drive that holds the disc, for example d\n"
           "  number >          1 the voices of the movie files (E001.EPK, ...)\n"
           "                    2 the PCM voice files (*.PCM)\n"
           "                    0 quit (of several discs, the ones after it too)\n"
           "  (y/n) >           y the fourth disc (18000 Hz), n any other (22050 Hz)\n"
           "They can be typed ahead: printf '2\\nn\\n' | orum-voice -o voices game.cue\n"
           "With several discs each asks in turn, and the answers run on.\n"
           "\n"
           "Exit status: 0 when every file found was converted (or for the answer 0),\n"
           "1 when at least one file failed (each reason is on standard error),\n"
           "2 for a command line not understood, 255 for a disc or DIR that cannot\n"
           "be used, no voice file found, or an answer refused.  Of several discs,\n"
           "every one is tried, and the worst status is given.  --list gives 0 when\n"
           "every file could be read, 1 when one could not, 255 for a disc that\n"
           "cannot be read.\n";
}

int run_cli(const std::vector<std::string>& args)
{
    cli_options o = cli_parse(args);
    msg_use(o.lang == "ja" ? msg_lang::ja : o.lang == "en" ? msg_lang::en : os_language());
    switch (o.action) {
    case cli_action::help:
        con_never_wait();
        con_text(cli_usage());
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
        con_error("Try 'orum-voice --help' for more information.\n");
        return CLI_MISUSE;
    case cli_action::run:
        break;
    }
    return run_discs(o);
}
