// Reading pack's own CSV line list. The first line that is not blank and not a comment ('#')
// names the columns, in any order and any case:
//   wavelength_nm | wavelength_a | wavenumber_cm1   one of them: wavelength in nm or in
//                                                   Angstrom, or vacuum wavenumber in cm^-1
//   species                                         element.stage code: 26.01 = Fe II (or 26.1
//                                                   with the stage in tenths, CsvOptions)
//   loggf                                           log10 gf (empty: the line is left out)
//   elo_cm1 | elo_ev                                lower-level energy (empty: left out)
//   damp1, damp2, damp3                             damping values, 0 = none (see line_sink.h)
//   select                                          optional: 1 (default) or 0
// and record, gf, ispx are ignored (dump --csv writes them). The delimiter is a comma, or a
// semicolon or tab when the header line uses one of those.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "linex-util/readers/line_list_readers.h"
#include "linex-util/readers/line_sink.h"
#include "linex-util/readers/line_source.h"
#include "linex-util/readers/species_codes.h"

namespace linex::util {

struct CsvOptions {
  // Wavelengths (not wavenumbers) above 200 nm are in air; otherwise everything is vacuum.
  bool air = false;
  // How the species column writes the stage. With hundredths (Z.ss) the reader counts the codes
  // written with one decimal (LineSink::count_species_codes), for the warning about a list that
  // likely gives the stage in tenths.
  SpeciesConvention species_convention = SpeciesConvention::kHundredths;
  // Whether --species-convention named it. When not, a code that names no species with the stage
  // in hundredths (6.1) but one in tenths is held (SpeciesCodeCounts::held_line) while every code
  // has a place in tenths, for pack to refuse the list at its end; otherwise its line fails.
  bool convention_named = false;
};

// A CSV list's layout, from its header line, and the reading of its rows.
class CsvReader : public RowReader {
 public:
  // Reads `source` up to and including the header line. DataError when there is none, or when
  // it names unknown columns or misses some.
  CsvReader(LineSource& source, const CsvOptions& options);
  ~CsvReader() override;
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Hands every row of `source` to `sink`: the rest of the input the header came from, or a
  // part of the same file. Several parts may be read at once on different threads. DataError
  // naming the line and column of bad input.
  void read_rows(LineSource& source, LineSink& sink) const override;

  // A list in nm whose every line lies above 2000 nm earns a note that it may be in Angstrom.
  std::optional<std::string> closing_note(double shortest_packed_nm) const override;

 private:
  class Parser;
  std::unique_ptr<Parser> parser_;
};

}  // namespace linex::util
