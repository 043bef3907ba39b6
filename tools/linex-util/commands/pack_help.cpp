/*
 * Joins fixed prose with parts generated from line_list_readers(), reader_options() and
 * kPackOptions, so an entry added to one of these tables reaches the help with no edit here. The
 * usage line wraps the collected options to a fixed width, the readers' own help lines are put in
 * order, and both are set around the two constants. The two public texts are built on their first
 * call and kept in function-local statics, so later calls return a reference to the same string.
 */
#include "linex-util/commands/pack_help.h"

#include <cstddef>

namespace linex::util {

namespace {

// The help before and after the kinds of input; the usage line and the kinds come from the
// table of readers.
constexpr const char* kHelpIntro =
    "\n"
    "Packs line lists into one packed line list (16-byte records sorted by vacuum wavelength),\n"
    "the file linex reads as fort.11. The last argument is the output; '-' as an input reads\n"
    "standard input. Lines of equal wavelength keep the order of the inputs and of their lines.\n"
    "OUT is replaced only when every input is valid; bad input is named by file, line and column.\n"
    "\n"
    "Each input's kind is recognised from its content (--format sets it for all of them). Inputs\n"
    "are text (a binary file is refused with what it looks like; a line may hold at most 1 MiB),\n"
    "with Unix or Windows line ends, and may be gzip-compressed (recognised by its bytes):\n";
// Appended straight after the readers' help with nothing between, so the last of those texts has
// to end its own line. The figures and option descriptions are plain literals: a change to the
// packing rules or to kPackOptions has to be carried over here by hand.
constexpr const char* kHelpRest =
    "An option that an input's kind does not use, or that the input settles itself (a VALD\n"
    "extract's labels say its medium), is noted as not used.\n"
    "\n"
    "Lines the packed format has no place for are left out and counted in the summary:\n"
    "molecules, species without a place in the species table, lines without a wavelength, log gf\n"
    "or lower-level energy. Energies in eV convert with 1 eV = 8065.543937 cm^-1. A wavelength\n"
    "outside 1 nm .. 1e7 nm (vacuum) is refused.\n"
    "\n"
    "Every line once. Inputs are in priority order: a line of a later input with the same\n"
    "species, a lower energy within packing precision (the same or a neighbouring entry of the\n"
    "value table, or within 1 cm^-1) and an IWL at most 1 away from a line of an earlier input is\n"
    "a duplicate, left out and counted; so is a line that repeats an earlier line of its own input\n"
    "(the same packed record). Lines of one input that differ all stay; the pairs of them that are\n"
    "as close as a duplicate are counted, and the first named.\n"
    "  --keep-duplicates  keep them all\n"
    "A line of one input that is the total of two or more lines of another (the same species and\n"
    "lower energy, its wavelength among theirs, its gf their sum within 2 %) is left out, whichever\n"
    "comes first, and they take its damping values where they have none.\n"
    "  --keep-multiplet-totals  keep it\n"
    "\n"
    "Each value becomes the index of the nearest entry of the packed format's value table (one\n"
    "step is a factor of about 1.0023; the table spans about 4.14e-17 to 2.43e16) and the\n"
    "wavelength the nearest step of its scale (about 5e-7 relative); the summary gives the\n"
    "largest change this made to each quantity.\n"
    "\n"
    "Beside OUT (a link followed to its file) pack writes OUT.sources: each packed line's input,\n"
    "its line there and the references the input gives for its quantities (VALD's reference\n"
    "field and References, NIST's tp_ref and line_ref, a CSV's reference column), each input's\n"
    "size and SHA-256, bound to OUT's content; 'linex-util sources' reads it (docs/sources.md).\n"
    "Inputs whose oscillator strengths were scaled by isotopic ratios merged with ones whose were\n"
    "not are warned of first.\n"
    "\n"
    "Pack never destroys what it was given. Before anything is read or written it refuses, with\n"
    "exit status 2, an OUT that is one of the inputs (the same file), and an existing OUT that is\n"
    "not a packed line list (text, a size that is not a multiple of 16, another kind of file)\n"
    "unless\n"
    "  --force            replace such an OUT all the same\n"
    "When every line is left out, OUT is left as it was and the exit status is 1, unless\n"
    "  --allow-empty      write the empty list\n";

// Usage lines are at most this wide, continued under the first argument.
constexpr std::size_t kUsageWidth = 94;

// "[--format csv|vald|...] [--air] ...": --format, then by group pack's own options before the
// readers' ones.
std::vector<std::string> usage_options() {
  std::vector<std::string> out = {"[--format " + word_list(format_names(), "|") + "]"};
  // This list sets the order on the usage line, and an option whose group is not named here would
  // be missing from it. kPackOptions has entries only for kKept and kOutput, so the first two
  // rounds add readers' options alone.
  for (const UsageGroup group : {UsageGroup::kMedium, UsageGroup::kSpecies, UsageGroup::kKept, UsageGroup::kOutput}) {
    for (const PackOption& o : kPackOptions) {
      if (o.group == group) out.push_back("[--" + std::string(o.name) + "]");
    }
    for (const ReaderOption& o : reader_options()) {
      if (o.group != group) continue;
      std::string text = "[--" + std::string(o.name);
      // A null value means there is no placeholder to show; the test is needed because a
      // std::string cannot be built from a null pointer. An option with neither value nor choices
      // stays bare, as in "[--air]".
      if (o.value != nullptr) text += " " + std::string(o.value);
      if (!o.choices.empty()) text += " " + word_list(o.choices, "|");
      out.push_back(text + "]");
    }
  }
  return out;
}

std::string usage_line() {
  const std::string lead = "usage: linex-util pack IN... OUT";
  // 23 blanks, which puts continued options under the "IN..." of the first line.
  const std::string indent(std::string("usage: linex-util pack ").size(), ' ');
  std::string out;
  std::string line = lead;
  for (const std::string& option : usage_options()) {
    // The 1 is the joining space, and a line of exactly 94 characters still fits: after the 32 of
    // the lead, an option of 61 stays and one of 62 wraps. Options are never split, so one longer
    // than 71 overruns even on its own line.
    if (line.size() + 1 + option.size() > kUsageWidth) {
      out += line + "\n";
      line = indent + option;
    } else {
      line += " " + option;
    }
  }
  // The loop stores a line only when the next one begins, so the last is still pending here.
  return out + line + "\n";
}

// The kinds of input: those recognised by a sign in table order, then the one an input is when it
// shows none.
std::string kinds_help() {
  // Two buffers let a single pass move the kind without a sign to the end, wherever it stands in
  // the table.
  std::string signed_kinds;
  std::string fallback;
  for (const LineListReader& r : line_list_readers()) {
    (r.sign.line != nullptr || r.sign.head != nullptr ? signed_kinds : fallback) += r.help;
  }
  return signed_kinds + fallback;
}

}  // namespace

// The separator depends on the text so far, not on the position: an empty list gives "", and an
// empty first word gets no separator after it.
std::string word_list(const std::vector<const char*>& words, const char* between) {
  std::string out;
  for (const char* w : words) out += (out.empty() ? "" : between) + std::string(w);
  return out;
}

// The vector holds pointers to the names, not copies of their text.
std::vector<const char*> format_names() {
  std::vector<const char*> names;
  for (const LineListReader& r : line_list_readers()) names.push_back(r.name);
  return names;
}

const std::string& pack_help_text() {
  // The usage line ends with a newline and the intro starts with one, which makes the blank line
  // between them.
  static const std::string help = usage_line() + kHelpIntro + kinds_help() + kHelpRest;
  return help;
}

const std::string& pack_command_summary() {
  static const std::string summary = [] {
    std::vector<const char*> names;
    for (const LineListReader& r : line_list_readers()) names.push_back(r.list_name);
    return "pack line lists (" + word_list(names, ", ") + ") into a packed line list (fort.11)";
  }();
  return summary;
}

}  // namespace linex::util
