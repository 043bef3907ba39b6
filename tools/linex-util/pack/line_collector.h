// The line sink of pack: packs each line handed over into the store of its input and keeps the
// tally the summary reports.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "linex-util/readers/line_sink.h"
#include "linex-util/pack/pack_summary.h"
#include "linex-util/pack/packed_line_store.h"
#include "linex-util/run_files/sources_file.h"

namespace linex::util {

class LineCollector : public LineSink {
 public:
  // Lines handed over from now on count for this input.
  void begin_input(const std::string& name, const std::string& kind);

  std::optional<PackedValue> add(const PhysicalLine& line) override;
  std::optional<PackedValue> unpackable(const PhysicalLine& line) override;
  void leave_out(LeftOutReason reason, const Species& species) override;
  void leave_out_molecule(const std::string& formula) override;
  void leave_out_multiplet_total(const Species& species, std::size_t components) override;
  void count_species_codes(const SpeciesCodeCounts& counts) override;
  void describe(const std::string& kind) override;
  void note(const std::string& text) override;
  void conventions(const std::string& medium_and_units) override;
  void isotopic_scaling(bool scaled) override;
  void reference_text(std::uint32_t number, const std::string& text) override;

  // Takes over the lines and tally of `part`, which read a later part of the current input, as
  // if they had been handed over here; its lines counted from the part's own start, which is
  // `lines_before` lines into the input.
  void absorb(LineCollector&& part, std::uint32_t lines_before = 0);

  // The sources of every input's lines, for the sources file: the inputs' conventions (their
  // paths, sizes and digests are the caller's to fill in), the references each cites, and the
  // distinct sets of a line's citations.
  SourcesTables sources_tables() const;
  // Puts each input's citations in line order, once every line is read, for citations_of().
  void sort_citations();
  // The set of citations of the line of input `input` read from line `line`; kNoCitations for
  // none.
  std::uint32_t citations_of(std::uint32_t input, std::uint32_t line) const;

  // The lines of each input, in the order begin_input() was called.
  std::vector<PackedLineStore>& stores() { return stores_; }
  PackTally& tally() { return tally_; }

 private:
  InputTally& input() { return tally_.inputs.back(); }

  // What each input says of its lines' sources.
  struct InputSources {
    std::string conventions;
    IsotopicScaling scaling = IsotopicScaling::kNotSaid;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cited;  // (line, set), in line order
    bool cited_in_order = true;
    std::map<std::uint32_t, std::string> texts;  // of its references, by number
  };
  std::uint32_t reference_of(std::uint32_t input, std::uint32_t number, std::string_view code);
  std::uint32_t set_of(CitationSet set);

  std::vector<PackedLineStore> stores_;
  PackTally tally_;
  std::vector<InputSources> sources_;
  std::vector<SourceReference> references_;  // their texts filled in by sources_tables()
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::string>, std::uint32_t, std::less<>> reference_index_;
  std::vector<CitationSet> sets_;
  std::map<CitationSet, std::uint32_t> set_index_;
};

}  // namespace linex::util
