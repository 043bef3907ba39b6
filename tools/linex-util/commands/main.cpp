// linex-util: the companion tool of linex. Makes run directories, packs line lists (VALD3, NIST
// ASD, MOOG, Turbospectrum and its own CSV: the table of readers, readers/line_list_readers.h),
// dumps and plots the pipeline's binary files, checks and repairs run directories, and lays out,
// runs and reports campaigns of many runs. Exit status 0 on success, 1 when the data or a file is
// wrong, 2 when the command line is.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "format/version.h"
#include "system/posix_io.h"
#include "linex-util/commands/commands.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/shown_text.h"
#include "linex-util/run_files/temporary_files.h"

namespace {

using linex::util::Command;

constexpr int kDataFailure = 1;
constexpr int kUsageFailure = 2;

const Command* const kCommands[] = {&linex::util::kInitCommand, &linex::util::kPackCommand,
                                    &linex::util::kDumpCommand, &linex::util::kPlotCommand,
                                    &linex::util::kCheckCommand, &linex::util::kRepairCommand,
                                    &linex::util::kSourcesCommand, &linex::util::kCampaignCommand};

void print_overview(std::FILE* out) {
  std::fputs("usage: linex-util COMMAND [ARGS...]\n\ncommands:\n", out);
  for (const Command* c : kCommands) std::fprintf(out, "  %-8s %s\n", c->name, c->summary);
  std::fputs("  help     this text, or 'linex-util help COMMAND' for one command\n"
             "\n'linex-util COMMAND --help' describes each command; 'linex-util --version' shows the\n"
             "version.\n",
             out);
}

const Command* find_command(const std::string& name) {
  for (const Command* c : kCommands) {
    if (name == c->name) return c;
  }
  return nullptr;
}

// Messages may quote names and values from the command line and from files: their control bytes
// are written out (printable()), never sent to the terminal raw.
int usage_failure(const std::string& context, const std::string& message, const std::string& hint) {
  std::fprintf(stderr, "linex-util%s: %s\nTry '%s'.\n", context.c_str(), linex::util::printable(message).c_str(),
               hint.c_str());
  return kUsageFailure;
}

// Standard output must have reached its destination for the command to count as done.
int finish_output() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("linex-util: cannot write to standard output\n", stderr);
    return kDataFailure;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  linex::util::remove_temporary_files_on_stop_signals();
  // Beyond 'ulimit -f' a write fails with EFBIG, said and cleaned up as a full disk is, instead of
  // SIGXFSZ ending the process silently beside its temporary file. The programs a campaign
  // starts get the default back (posix::spawn_process).
  (void)linex::posix::ignore_signal(SIGXFSZ);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    print_overview(stderr);
    return kUsageFailure;
  }
  const std::string& name = args[0];
  if (name == "--version" && args.size() == 1) {
    std::printf("linex-util %s\n", std::string(linex::kProjectVersion).c_str());
    return finish_output();
  }
  if (name == "help" || name == "--help" || name == "-h") {
    if (args.size() > 1) {
      const Command* c = find_command(args[1]);
      if (c == nullptr) return usage_failure(" help", "unknown command '" + args[1] + "'", "linex-util help");
      std::fputs(c->help, stdout);
    } else {
      print_overview(stdout);
    }
    return finish_output();
  }
  const Command* command = find_command(name);
  if (command == nullptr) return usage_failure("", "unknown command '" + name + "'", "linex-util help");
  const std::string context = std::string(" ") + command->name;
  try {
    command->run({args.begin() + 1, args.end()});
  } catch (const linex::util::UsageError& e) {
    // A subcommand's mistakes point to its own help (campaign init --help), not its family's.
    const std::string help_of = e.help_of().empty() ? std::string(command->name) : e.help_of();
    return usage_failure(context, e.what(), "linex-util " + help_of + " --help");
  } catch (const linex::util::DataError& e) {
    std::fprintf(stderr, "linex-util%s: %s\n", context.c_str(), linex::util::printable(e.what()).c_str());
    const auto* not_done = dynamic_cast<const linex::util::NotDoneError*>(&e);
    return not_done ? not_done->status() : kDataFailure;
  } catch (const std::bad_alloc&) {
    // Whatever was being written is gone with its temporary file; the targets are as they were.
    std::fprintf(stderr, "linex-util%s: out of memory; the files it was writing are left as they were\n",
                 context.c_str());
    return kDataFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "linex-util%s: %s\n", context.c_str(), linex::util::printable(e.what()).c_str());
    return kDataFailure;
  }
  return finish_output();
}
