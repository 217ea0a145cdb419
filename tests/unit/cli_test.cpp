// The command line read into what it asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cli.h"

namespace {

struct parse_case {
    std::vector<std::string> args;
    cli_action action;
    const char* discs;       // "a|*b": the discs in order, * for one named by --disc4
    const char* out_dir;     // nullptr: none named
    const char* flags = "";  // p --pcm, m --movie, l --list
};

// The discs of `o` written as parse_case::discs writes them.
std::string discs_of(const cli_options& o)
{
    std::string text;
    for (const cli_disc& d : o.discs) {
        text += (text.empty() ? "" : "|") + std::string(d.disc4 ? "*" : "") + d.name;
    }
    return text;
}

std::string flags_of(const cli_options& o)
{
    return std::string(o.pcm ? "p" : "") + (o.movie ? "m" : "") + (o.list ? "l" : "");
}

TEST(CliParse, ArgumentsGiveTheirAction)
{
    const parse_case cases[] = {
        {{}, cli_action::run, "", nullptr},
        {{"rip.iso"}, cli_action::run, "rip.iso", nullptr},
        {{"-o", "out", "rip.cue"}, cli_action::run, "rip.cue", "out"},
        {{"rip.cue", "-o", "out"}, cli_action::run, "rip.cue", "out"},
        {{"--output", "a/b", "d"}, cli_action::run, "d", "a/b"},
        {{"--output=a b", "d"}, cli_action::run, "d", "a b"},
        {{"-oout"}, cli_action::run, "", "out"},
        {{"-o", "-h"}, cli_action::run, "", "-h"},  // a value, whatever it looks like
        {{"-o", "x", "-o", "y"}, cli_action::misuse, nullptr, nullptr},
        {{"-o", "x", "--output=y"}, cli_action::misuse, nullptr, nullptr},
        {{"--", "-o"}, cli_action::run, "-o", nullptr},
        {{"--", "--help"}, cli_action::run, "--help", nullptr},
        {{"-"}, cli_action::run, "-", nullptr},
        {{"\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf 1.cue"},
         cli_action::run,
         "\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf 1.cue",
         nullptr},  // ディスク 1.cue
        {{"--help"}, cli_action::help, nullptr, nullptr},
        {{"-h"}, cli_action::help, nullptr, nullptr},
        {{"rip.iso", "--help", "--bogus"}, cli_action::help, nullptr, nullptr},
        {{"--version"}, cli_action::version, nullptr, nullptr},
        {{"--version", "--help"}, cli_action::version, nullptr, nullptr},
        {{"-x"}, cli_action::misuse, nullptr, nullptr},
        {{"--bogus", "--help"}, cli_action::misuse, nullptr, nullptr},
        {{"--out", "x"}, cli_action::misuse, nullptr, nullptr},
        {{"-o"}, cli_action::misuse, nullptr, nullptr},
        {{"d", "--output"}, cli_action::misuse, nullptr, nullptr},
        {{"-o", "", "d"}, cli_action::misuse, nullptr, nullptr},
        {{"--output="}, cli_action::misuse, nullptr, nullptr},
        {{""}, cli_action::misuse, nullptr, nullptr},
        {{"--", ""}, cli_action::misuse, nullptr, nullptr},
        {{"a.iso", "b.iso"}, cli_action::run, "a.iso|b.iso", nullptr},
        {{"a.iso", "--", "b.iso", "--pcm"}, cli_action::run, "a.iso|b.iso|--pcm", nullptr},
        {{"a.iso", "a.iso"}, cli_action::run, "a.iso|a.iso", nullptr},  // refused as a clash
        {{"--pcm", "--movie", "-o", "v", "1.cue", "2.cue", "--disc4=4.cue"},
         cli_action::run,
         "1.cue|2.cue|*4.cue",
         "v",
         "pm"},
        {{"--disc4", "4.cue", "1.cue", "--list"}, cli_action::run, "*4.cue|1.cue", nullptr, "l"},
        {{"1.cue", "4.cue", "--disc4=4.cue"}, cli_action::run, "1.cue|*4.cue", nullptr},
        {{"--disc4=4.cue", "4.cue"}, cli_action::run, "*4.cue", nullptr},
        {{"--movie"}, cli_action::run, "", nullptr, "m"},
        {{"--disc4="}, cli_action::misuse, nullptr, nullptr},
        {{"--disc4"}, cli_action::misuse, nullptr, nullptr},
        {{"--disc4=4.cue", "--disc4=4.cue"}, cli_action::misuse, nullptr, nullptr},
        {{"--pcm", "--pcm"}, cli_action::misuse, nullptr, nullptr},
        {{"--movie", "a", "--movie"}, cli_action::misuse, nullptr, nullptr},
        {{"--list", "--list"}, cli_action::misuse, nullptr, nullptr},
        // The listing needs a disc: the drive question would write into it.
        {{"--list"}, cli_action::misuse, nullptr, nullptr},
        {{"--list", "--pcm", "-o", "x"}, cli_action::misuse, nullptr, nullptr},
        {{"--list", "--", "--list"}, cli_action::run, "--list", nullptr, "l"},
        {{"--disc4x=a"}, cli_action::misuse, nullptr, nullptr},
        {{"--pcms"}, cli_action::misuse, nullptr, nullptr},
        {{"-help"}, cli_action::misuse, nullptr, nullptr},
    };
    for (const parse_case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) {
            shown += "[" + a + "]";
        }
        SCOPED_TRACE(shown);
        cli_options o = cli_parse(c.args);
        EXPECT_EQ(o.action, c.action);
        if (c.action != cli_action::run) {
            EXPECT_EQ(o.problem.empty(), c.action != cli_action::misuse);
            continue;
        }
        EXPECT_EQ(discs_of(o), c.discs);
        EXPECT_EQ(flags_of(o), c.flags);
        EXPECT_EQ(o.has_out_dir, c.out_dir != nullptr);
        EXPECT_EQ(o.out_dir, c.out_dir ? c.out_dir : "");
    }
}

TEST(CliParse, MisuseNamesTheArgument)
{
    auto told = [](const std::vector<std::string>& args) {
        return reason_text(cli_parse(args).problem, msg_lang::en);
    };
    EXPECT_NE(told({"--bogus"}).find("--bogus"), std::string::npos);
    EXPECT_NE(told({"--pcm", "--pcm"}).find("--pcm"), std::string::npos);
    EXPECT_NE(told({"--disc4=a", "--disc4=a"}).find("'a'"), std::string::npos);
    EXPECT_NE(told({"-o"}).find("-o"), std::string::npos);
    EXPECT_NE(told({"--list"}).find("--list"), std::string::npos);
}

TEST(CliUsage, NamesEveryOption)
{
    std::string usage = cli_usage(msg_lang::en);
    for (const char* word :
         {"orum-voice [-o DIR] [--pcm] [--movie] [--disc4=DISC]... [--list] [DISC...]", "--help",
          "-h", "--version", "--output DIR", "-o", "--pcm", "--movie", "--disc4=DISC", "--list",
          "PCM  NAME  SIZE  WAV-NAME  SECONDS", "EPK  NAME  SIZE  VOICES  RATE  SECONDS"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
}

}  // namespace
