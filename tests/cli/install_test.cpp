// cmake --install puts both programs into PREFIX/bin, where they run on their own and show the
// project's version, and their man pages into PREFIX/share/man/man1, saying what --help says.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "format/version.h"
#include "support/run_dir.h"

namespace linex::testing {
namespace {

TEST(InstallTest, BothProgramsIntoPrefixBin) {
  RunDir prefix;
  RunOptions install;
  install.program = LINEX_CMAKE_COMMAND;
  install.args = {"--install", LINEX_BUILD_DIR, "--prefix", prefix.path()};
  const RunResult installed = prefix.run(install);
  ASSERT_EQ(installed.exit_status, 0) << installed.out << installed.err;
  EXPECT_TRUE(prefix.exists("share/doc/linex/README.md"));
  for (const std::string name : {"linex", "linex-util"}) {
    RunOptions o;
    o.program = prefix.file("bin/" + name);
    o.args = {"--version"};
    const RunResult r = prefix.run(o);
    EXPECT_EQ(r.exit_status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, name + " " + std::string(kProjectVersion) + "\n");
  }
}

// roff text as it shows: \& is nothing, \e a backslash, \- a hyphen.
std::string shown(const std::string& roff) {
  std::string s;
  for (std::size_t i = 0; i < roff.size(); ++i) {
    if (roff[i] != '\\' || i + 1 == roff.size()) {
      s += roff[i];
      continue;
    }
    const char c = roff[++i];
    if (c == 'e') s += '\\';
    if (c == '-') s += '-';
    if (c != 'e' && c != '-' && c != '&') s += std::string("(unknown escape \\") + c + ")";
  }
  return s;
}

// The unfilled blocks (.nf ... .fi) of a man page, each under the name of its section (.SH) or
// subsection (.SS); the text shown, line for line.
std::map<std::string, std::string> page_blocks(const std::string& page) {
  std::map<std::string, std::string> blocks;
  std::istringstream in(page);
  std::string heading;
  bool unfilled = false;
  for (std::string line; std::getline(in, line);) {
    if (unfilled && line == ".fi") {
      unfilled = false;
    } else if (unfilled) {
      blocks[heading] += shown(line) + "\n";
    } else if (line == ".nf") {
      unfilled = true;
      blocks[heading];
    } else if (line.rfind(".SH ", 0) == 0 || line.rfind(".SS ", 0) == 0) {
      heading = shown(line.substr(4));
      if (heading.size() >= 2 && heading.front() == '"' && heading.back() == '"') {
        heading = heading.substr(1, heading.size() - 2);
      }
    }
  }
  return blocks;
}

// The first word of each "  NAME  summary" row of linex-util's overview but help, and each
// command that "linex-util campaign NAME ..." names in the campaign's help.
std::vector<std::vector<std::string>> util_commands(const std::string& overview, const std::string& campaign_help) {
  std::vector<std::vector<std::string>> commands;
  std::istringstream in(overview);
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] >= 'a' && line[2] <= 'z') {
      const std::string name = line.substr(2, line.find(' ', 2) - 2);
      if (name != "help") commands.push_back({name});
    }
  }
  const std::string usage = "linex-util campaign ";
  for (std::size_t at = campaign_help.find(usage); at != std::string::npos; at = campaign_help.find(usage, at + 1)) {
    const std::size_t from = at + usage.size();
    const std::string name = campaign_help.substr(from, campaign_help.find(' ', from) - from);
    const std::vector<std::string> command = {"campaign", name};
    if (name[0] >= 'a' && name[0] <= 'z' && std::find(commands.begin(), commands.end(), command) == commands.end()) {
      commands.push_back(command);
    }
  }
  return commands;
}

// A change of any help text cannot leave a page stale: the page of each program is its --help
// (DESCRIPTION), and linex-util's holds every command's --help in a section of its own.
TEST(InstallTest, ManPagesSayWhatHelpSays) {
  RunDir prefix;
  RunOptions install;
  install.program = LINEX_CMAKE_COMMAND;
  install.args = {"--install", LINEX_BUILD_DIR, "--prefix", prefix.path()};
  const RunResult installed = prefix.run(install);
  ASSERT_EQ(installed.exit_status, 0) << installed.out << installed.err;
  const auto help = [&](const std::string& program, std::vector<std::string> args) {
    RunOptions o;
    o.program = prefix.file("bin/" + program);
    args.push_back("--help");
    o.args = args;
    const RunResult r = prefix.run(o);
    EXPECT_EQ(r.exit_status, 0) << program << ": " << r.err;
    return r.out;
  };
  const std::string overview = help("linex-util", {});
  std::map<std::string, std::string> util_expected = {{"DESCRIPTION", overview}};
  const auto commands = util_commands(overview, help("linex-util", {"campaign"}));
  ASSERT_GE(commands.size(), 8u);  // the commands and campaign's own
  for (const std::vector<std::string>& c : commands) {
    std::string name = "linex-util";
    for (const std::string& w : c) name += " " + w;
    util_expected[name] = help("linex-util", c);
  }
  const std::map<std::string, std::map<std::string, std::string>> expected = {
      {"linex", {{"DESCRIPTION", help("linex", {})}}}, {"linex-util", util_expected}};
  for (const auto& [program, blocks] : expected) {
    const std::string page = "share/man/man1/" + program + ".1";
    ASSERT_TRUE(prefix.exists(page)) << page;
    const std::string text = text_of(prefix.read(page));
    EXPECT_EQ(text.rfind(".TH \"", 0), 0u) << page;
    EXPECT_EQ(page_blocks(text), blocks) << page;
  }
}

}  // namespace
}  // namespace linex::testing
