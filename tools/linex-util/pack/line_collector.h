// The line sink of pack: packs each line handed over into the store of its input and keeps the
// tally the summary reports.
#pragma once

#include <string>
#include <vector>

#include "linex-util/readers/line_sink.h"
#include "linex-util/pack/pack_summary.h"
#include "linex-util/pack/packed_line_store.h"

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

  // Takes over the lines and tally of `part`, which read a later part of the current input, as
  // if they had been handed over here.
  void absorb(LineCollector&& part);

  // The lines of each input, in the order begin_input() was called.
  std::vector<PackedLineStore>& stores() { return stores_; }
  PackTally& tally() { return tally_; }

 private:
  InputTally& input() { return tally_.inputs.back(); }

  std::vector<PackedLineStore> stores_;
  PackTally tally_;
};

}  // namespace linex::util
