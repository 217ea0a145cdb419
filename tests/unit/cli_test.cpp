// The command line read into what it asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cli.h"

namespace {

struct parse_case {
    std::vector<std::string> args;
    cli_action action;
    const char* disc;     // nullptr: none named
    const char* out_dir;  // nullptr: none named
};

TEST(CliParse, ArgumentsGiveTheirAction)
{
    const parse_case cases[] = {
        {{}, cli_action::run, nullptr, nullptr},
        {{"rip.iso"}, cli_action::run, "rip.iso", nullptr},
        {{"-o", "out", "rip.cue"}, cli_action::run, "rip.cue", "out"},
        {{"rip.cue", "-o", "out"}, cli_action::run, "rip.cue", "out"},
        {{"--output", "a/b", "d"}, cli_action::run, "d", "a/b"},
        {{"--output=a b", "d"}, cli_action::run, "d", "a b"},
        {{"-oout"}, cli_action::run, nullptr, "out"},
        {{"-o", "-h"}, cli_action::run, nullptr, "-h"},  // a value, whatever it looks like
        {{"-o", "x", "-o", "y"}, cli_action::run, nullptr, "y"},
        {{"--", "-o"}, cli_action::run, "-o", nullptr},
        {{"--", "--help"}, cli_action::run, "--help", nullptr},
        {{"-"}, cli_action::run, "-", nullptr},
        {{""}, cli_action::run, "", nullptr},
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
        {{"a.iso", "b.iso"}, cli_action::misuse, nullptr, nullptr},
        {{"a.iso", "--", "b.iso"}, cli_action::misuse, nullptr, nullptr},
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
        EXPECT_EQ(o.has_disc, c.disc != nullptr);
        EXPECT_EQ(o.disc, c.disc ? c.disc : "");
        EXPECT_EQ(o.has_out_dir, c.out_dir != nullptr);
        EXPECT_EQ(o.out_dir, c.out_dir ? c.out_dir : "");
    }
}

TEST(CliParse, MisuseNamesTheArgument)
{
    EXPECT_NE(cli_parse({"--bogus"}).problem.find("--bogus"), std::string::npos);
    EXPECT_NE(cli_parse({"a.iso", "b.iso"}).problem.find("b.iso"), std::string::npos);
    EXPECT_NE(cli_parse({"-o"}).problem.find("-o"), std::string::npos);
}

TEST(CliUsage, NamesEveryOption)
{
    std::string usage = cli_usage();
    for (const char* word :
         {"orum-voice [-o DIR] [DISC]", "--help", "-h", "--version", "--output DIR", "-o"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
}

}  // namespace
