// The seams of an air line list. VALD and NIST give a line's wavelength in air only where its
// vacuum wavelength lies in a band (VALD: from 200 nm on; NIST: from 200 to 2000 nm) and in
// vacuum elsewhere. An air wavelength is shorter than the vacuum one, so just below 200 nm the
// listed values of both kinds overlap: a value between about 199.9353 nm and 200 nm is the vacuum
// wavelength of a line below 200 nm, or the air wavelength of a line at or above 200 nm
// (0.065 nm further red). At 2000 nm the same shift leaves a gap instead: no value between about
// 1999.4548 nm and 2000 nm is what NIST gives.
//
// Which reading a value in the overlap takes, in this order:
//   1. the line's level energies, when the list gives both: their difference is the vacuum
//      wavenumber, and a reading within a quarter of the shift of it is the one;
//   2. the list's order: VALD lists lines by vacuum wavelength, so the overlap's vacuum values
//      come first, then its air values. A value below the one before it in the overlap starts the
//      air values (the line before was vacuum, and so were those before it there); a line after
//      one known to be air is air, and one before a line known to be vacuum is vacuum;
//   3. otherwise vacuum, the value taken as listed (as for one lone line in the overlap); the
//      summary counts these lines.
// A value in the gap at 2000 nm takes its levels' reading, and otherwise air.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "linex-util/readers/line_units.h"

namespace linex::util {

// The air wavelength (nm) whose vacuum wavelength is `vacuum_nm`, by the inverse of
// air_to_vacuum().
double vacuum_to_air(double vacuum_nm);

class AirSeam {
 public:
  // `band`: the vacuum wavelengths the list gives in air; `list` names the list in notes ("the
  // extract", "the table").
  AirSeam(const AirBand& band, std::string list);

  // The vacuum wavelength (nm) of the next line of the list, in the list's order, listed at
  // `listed_nm`; `levels_nm` is the vacuum wavelength its two level energies give, when known.
  double vacuum_nm(double listed_nm, std::optional<double> levels_nm = std::nullopt);

  // The end of the list; then notes() tells what the summary should say about its seams.
  void finish();
  std::vector<std::string> notes() const;

  struct Counts {
    std::size_t air = 0;        // read as air, decided by levels or order
    std::size_t vacuum = 0;     // read as vacuum, decided by levels or order
    std::size_t undecided = 0;  // nothing decided: read as the default reading
  };
  const Counts& overlap() const { return overlap_; }  // at the band's low end
  const Counts& gap() const { return gap_; }          // at its high end

 private:
  double overlap_line(double listed_nm, std::optional<double> levels_nm);
  double gap_line(double listed_nm, std::optional<double> levels_nm);
  void end_run();

  AirBand band_;
  std::string list_;
  double overlap_low_nm_;  // the listed value of an air line at band_.low_nm
  double gap_low_nm_;      // the listed value of an air line at band_.high_nm
  Counts overlap_;
  Counts gap_;
  // The current run of consecutive lines in the overlap.
  bool in_run_ = false;
  bool air_from_here_ = false;
  double previous_nm_ = 0.0;
  std::size_t pending_ = 0;  // read as vacuum in this run, nothing decided yet
};

}  // namespace linex::util
