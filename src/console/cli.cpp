#include "console/cli.h"

#include "console/dialogue.h"
#include "disc/disc.h"
#include "platform/platform.h"
#include "util/status.h"
#include "util/tell.h"

namespace {

cli_options misuse(const std::string& problem)
{
    cli_options o;
    o.action = cli_action::misuse;
    o.problem = problem;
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

cli_options cli_parse(const std::vector<std::string>& args)
{
    cli_options o;
    bool options_end = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool is_option = !options_end && a.size() > 1 && a[0] == '-';
        if (!is_option) {
            if (o.has_disc) {
                return misuse("more than one DISC: '" + a + "'");
            }
            o.has_disc = true;
            o.disc = a;
        } else if (a == "--") {
            options_end = true;
        } else if (a == "--help" || a == "-h") {
            return answer(cli_action::help);
        } else if (a == "--version") {
            return answer(cli_action::version);
        } else if (a == "-o" || a == "--output") {
            if (i + 1 == args.size()) {
                return misuse("option '" + a + "' needs a folder");
            }
            o.has_out_dir = true;
            o.out_dir = args[++i];
        } else if (starts_with(a, "--output=")) {
            o.has_out_dir = true;
            o.out_dir = a.substr(9);
        } else if (starts_with(a, "-o")) {
            o.has_out_dir = true;
            o.out_dir = a.substr(2);
        } else {
            return misuse("unknown option '" + a + "'");
        }
    }
    return o;
}

const char* cli_usage_line()
{
    return "usage: orum-voice [-o DIR] [DISC]\n";
}

const char* cli_usage()
{
    return "usage: orum-voice [-o DIR] [DISC]\n"
           "       orum-voice --help | -h\n"
           "       orum-voice --version\n"
           "\n"
           "Extracts the voices of \"ORUM -Vendrasil RPG-\" from its disc as WAV files.\n"
           "Without DISC it asks for the drive letter of the disc.\n"
           "\n"
           "  DISC              the game disc: a folder holding its files, a drive\n"
           "                    (D: on Windows, /dev/sr0 on Linux), an ISO image\n"
           "                    (.iso), a raw image (.bin, .img, .mdf), the CUE sheet\n"
           "                    (.cue) of one, or a CloneCD (.ccd), Alcohol 120%\n"
           "                    (.mds), Nero (.nrg), cdrdao (.toc) or ECM (.ecm) rip;\n"
           "                    the kind is told from the content, not the name\n"
           "  -o, --output DIR  write the WAV files into DIR, made when missing,\n"
           "                    instead of the current folder\n"
           "  -h, --help        show this text and exit\n"
           "      --version     show the version and exit\n"
           "\n"
           "The questions are in Japanese; the answers, each ended with Enter:\n"
           "  drive letter >    the drive that holds the disc, for example d\n"
           "  number >          1 the voices of the movie files (E001.EPK, ...)\n"
           "                    2 the PCM voice files (*.PCM)\n"
           "                    0 quit\n"
           "  (y/n) >           y the fourth disc (18000 Hz), n any other (22050 Hz)\n"
           "They can be typed ahead: printf '2\\nn\\n' | orum-voice -o voices game.cue\n"
           "\n"
           "Exit status: 0 when every file found was converted (or for the answer 0),\n"
           "1 when at least one file failed (each reason is on standard error),\n"
           "2 for a command line not understood, 255 for a disc or DIR that cannot\n"
           "be used, no voice file found, or an answer refused.\n";
}

namespace {

// The names on the command line are shown as typed, but for control
// characters: a name pasted with an escape sequence must not move the cursor.
void complain(const std::string& what, const std::string& why)
{
    tell(shown_name(what) + ": " + why);
}

int run_on_disc(const cli_options& o)
{
    char drive = 0;
    if (o.has_disc) {
        std::string why;
        if (!disc_select(o.disc.c_str(), &drive, &why)) {
            print_title();
            int status = errormes(ST_BAD_DRIVE, nullptr);
            complain(o.disc, why);
            return status;
        }
    }
    if (o.has_out_dir) {
        std::string why;
        if (!out_folder_enter(o.out_dir.c_str(), &why)) {
            complain(o.out_dir, "the output folder cannot be made or entered: " + why);
            return ST_FAILED;
        }
        // The menu speaks of the current folder: say which one it now is.
        std::string where = current_folder();
        tell("the WAV files go into " + shown_name(where.empty() ? o.out_dir : where));
    }
    return drive ? run_dialogue_on(drive) : run_dialogue();
}

}  // namespace

int run_cli(const std::vector<std::string>& args)
{
    cli_options o = cli_parse(args);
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
        tell(shown_name(o.problem));
        con_error(cli_usage_line());
        con_error("Try 'orum-voice --help' for more information.\n");
        return CLI_MISUSE;
    case cli_action::run:
        break;
    }
    return run_on_disc(o);
}
