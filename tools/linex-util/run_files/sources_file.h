// The sources file of a packed line list, LIST.sources beside the list (the list's own name, links
// followed): for each packed record, the input pack read it from, its line there and the
// references that input gives for its quantities; each input's size, SHA-256 and conventions;
// each reference's code and text once. It is bound to the list's content: the list's record count,
// size and the SHA-256 of each block of kBlockRecords records, so that a list changed or replaced
// after packing is told apart and never described by this file (docs/sources.md has the layout).
//
// Little-endian throughout. The same pack writes the same bytes: nothing in it depends on the
// time, the machine or the order of a hash table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/common/sha256.h"

namespace linex::util {

class InputFile;

inline constexpr std::uint32_t kSourcesBlockRecords = 1u << 14;  // 256 KiB of the list per digest
inline constexpr const char* kSourcesSuffix = ".sources";

// What an input says of its oscillator strengths' scaling by isotopic ratios.
enum class IsotopicScaling : std::uint8_t { kNotSaid = 0, kScaled = 1, kNotScaled = 2 };

struct SourceInput {
  std::string path;          // as given to pack ("-": standard input)
  std::uint64_t size = 0;    // bytes as stored (compressed or not)
  bool has_digest = false;   // false for standard input, which cannot be read twice
  Sha256::Digest sha256{};
  std::string kind;          // "VALD extract stellar, short layout, WL_air(A)"
  std::string conventions;   // its medium and units, in words
  IsotopicScaling scaling = IsotopicScaling::kNotSaid;
};

// A reference an input gives: its code, the number of its entry in the input's own list of
// references (0: none) and that entry's text ("" when the input gives none).
struct SourceReference {
  std::uint32_t input = 0;
  std::uint32_t number = 0;
  std::string code;
  std::string text;

  bool operator==(const SourceReference&) const = default;
};

// One quantity of a line cited by one reference.
struct Citation {
  std::uint8_t quantity = 0;    // index into SourcesTables::quantities
  std::uint32_t reference = 0;  // index into SourcesTables::references

  auto operator<=>(const Citation&) const = default;
};
using CitationSet = std::vector<Citation>;

struct SourcesTables {
  std::vector<std::string> quantities;  // the quantities' names, as columns: "wavelength", "log_gf"
  std::vector<SourceInput> inputs;
  std::vector<SourceReference> references;
  std::vector<CitationSet> sets;  // the distinct sets of a line's citations
};

// Where one packed record came from.
inline constexpr std::uint32_t kNoCitations = UINT32_MAX;
struct RecordSource {
  std::uint32_t input = 0;
  std::uint64_t line = 0;                // 1-based line of the input
  std::uint32_t set = kNoCitations;      // index into SourcesTables::sets

  bool operator==(const RecordSource&) const = default;
};

// The list the file describes.
struct ListBinding {
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
  std::vector<Sha256::Digest> blocks;  // of each kSourcesBlockRecords records, the last one shorter
  // The list's digest: SHA-256 of the blocks' digests one after the other.
  Sha256::Digest digest() const;
};

// The SHA-256 of blocks of the list handed over in order, each on a thread of its own while the
// list is still being written (on the caller's thread where no thread can be had).
class BlockDigests;

// Builds a sources file while pack writes the list: each record's bytes and source in list order.
class SourcesWriter {
 public:
  explicit SourcesWriter(SourcesTables tables);
  ~SourcesWriter();
  // One record of the list, `bytes` its 16 bytes.
  void add(const unsigned char* bytes, const RecordSource& source);
  // The whole file.
  std::string finish();

 private:
  void close_block();

  SourcesTables tables_;
  ListBinding binding_;
  std::unique_ptr<BlockDigests> digests_;
  std::vector<unsigned char> block_;    // the records of the block being filled
  std::uint32_t in_block_ = 0;
  std::uint64_t previous_line_ = 0;
  std::string records_;                 // the records' sources, encoded
  std::vector<std::uint64_t> starts_;   // where each block's sources start in records_
};

// A sources file read: its tables and binding whole, the records' sources on demand.
class SourcesFile {
 public:
  // Reads `path`. DataError "PATH: not a sources file" / "...: cut short" / "...: damaged" when its
  // bytes are not what pack writes.
  explicit SourcesFile(const std::string& path);
  // The same, or nothing when no file is at `path`.
  static std::optional<SourcesFile> open_if_present(const std::string& path);
  ~SourcesFile();
  SourcesFile(SourcesFile&&) noexcept;

  const std::string& path() const { return path_; }
  const SourcesTables& tables() const { return tables_; }
  const ListBinding& binding() const { return binding_; }

  // The sources of records [first, first + count) of the list (0-based), which must lie in it.
  std::vector<RecordSource> records(std::uint64_t first, std::uint64_t count) const;

 private:
  SourcesFile(std::string path, std::unique_ptr<InputFile> file);

  std::string path_;
  std::unique_ptr<InputFile> file_;
  SourcesTables tables_;
  ListBinding binding_;
  std::vector<std::uint64_t> block_offsets_;  // B + 1 offsets in the file
};

// The name of the sources file of the list `list_path`: its own name, links followed, with
// kSourcesSuffix; `list_path` with it when nothing is there yet (a list pack is about to write).
// DataError when the links cannot be followed.
std::string sources_path_of(const std::string& list_path);

// Whether the list file at `list_path` is the one `binding` describes, in the records that
// [first, first + count) touches (all of them for count UINT64_MAX): its size and record count,
// and the digests of the blocks read. The problem in words, or nothing when it is.
std::optional<std::string> binding_problem(const ListBinding& binding, const InputFile& list, std::uint64_t first,
                                           std::uint64_t count);

// The input's size and SHA-256, read whole once more; nothing when it is no regular file.
std::optional<std::pair<std::uint64_t, Sha256::Digest>> digest_of_file(const std::string& path);

}  // namespace linex::util
