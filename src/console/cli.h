// The command line: `orum-voice [-o DIR] [--pcm] [--movie] [--disc4=DISC]...
// [--list] [DISC...]`, `--help`, `--version`.  Reading the arguments is a
// pure function; running what they ask for is run_cli.
#ifndef ORUM_CLI_H
#define ORUM_CLI_H

#include <string>
#include <vector>

#include "disc/messages.h"

enum class cli_action {
    run,      // the dialogue, on DISC when one is named
    help,     // the usage on standard output, status 0
    version,  // "orum-voice 1.01" on standard output, status 0
    misuse,   // `problem` and the usage on standard error, status 2
};

// A disc of the command line, and whether --disc4 named it.
struct cli_disc {
    std::string name;
    bool disc4 = false;
};

struct cli_options {
    cli_action action = cli_action::run;
    std::vector<cli_disc> discs;  // in the order given; none: the drive is asked for
    bool pcm = false;             // --pcm: the PCM batch, without a question
    bool movie = false;           // --movie: the movie batch, without a question
    bool list = false;            // --list: what a run would write, nothing written
    bool has_out_dir = false;     // else the WAV files go into the current folder
    std::string out_dir;
    std::string lang;     // --lang: "ja" or "en"; "" the system's language
    std::string problem;  // what was wrong, for misuse, as tell() takes it
};

// The exit status of a command line that is not understood.
constexpr int CLI_MISUSE = 2;

// Reads the arguments after the program's name, as UTF-8.  Options come
// in any place before "--"; the first --help or --version answers at once,
// whatever follows it.  A DISC named by --disc4 takes its place in the
// order there, or at its first naming as a DISC.
cli_options cli_parse(const std::vector<std::string>& args);

// The usage text in `lang`, as --help prints it: its synopsis, then the
// table's texts of --help.
std::string cli_usage(msg_lang lang);

// Its first line, which a command line not understood gets, with the way to
// the rest.
const char* cli_usage_line();

// Does what `args` ask for and returns the exit status.  A --lang anywhere
// before "--" chooses the language of --help and of a complaint too.
int run_cli(const std::vector<std::string>& args);

#endif
