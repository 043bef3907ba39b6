/*
 * Converts the listed wavelengths of an air line list to vacuum, one line at a time, and counts
 * how the doubtful ones near the band's ends were read. Each value goes to the overlap below the
 * band, to the gap at its upper end, or straight through. The overlap is judged in runs of
 * consecutive lines, so lines must be passed in list order. Call finish() before notes(), since
 * the last run's undecided lines are counted only when the run ends.
 */
#include "linex-util/readers/air_seam.h"

#include <cmath>

#include "linex-util/common/number_text.h"

namespace linex::util {

namespace {

// How close to the levels' wavelength a reading must be, as a fraction of the distance between
// the two readings, for the levels to decide.
constexpr double kLevelsDecide = 0.25;

enum class Reading { kNone, kAir, kVacuum };

// Which of the readings `vacuum` and `air` (vacuum nm) the levels' wavelength points to.
Reading by_levels(double vacuum, double air, std::optional<double> levels_nm) {
  if (!levels_nm) return Reading::kNone;
  const double shift = std::fabs(air - vacuum);
  // With a shift of 0.065 nm the levels must come within about 0.016 nm of a reading. The two
  // zones cannot meet, and levels that fall between them decide nothing.
  if (std::fabs(*levels_nm - vacuum) <= kLevelsDecide * shift) return Reading::kVacuum;
  if (std::fabs(*levels_nm - air) <= kLevelsDecide * shift) return Reading::kAir;
  return Reading::kNone;
}

std::string lines(std::size_t n) { return counted(n, "line"); }

}  // namespace

double vacuum_to_air(double vacuum_nm) {
  // The refractive index varies slowly with the wavelength: a few rounds of x = vac / n(x)
  // reach the last bit.
  double air = vacuum_nm;
  for (int i = 0; i < 8; ++i) air = vacuum_nm / (air_to_vacuum(air) / air);
  return air;
}

// An unbounded band has no upper seam, so its infinite limit is kept as it is instead of being put
// through the inversion. Both derived limits serve only the wording of notes().
AirSeam::AirSeam(const AirBand& band, std::string list)
    : band_(band),
      list_(std::move(list)),
      overlap_low_nm_(vacuum_to_air(band.low_nm)),
      gap_low_nm_(std::isfinite(band.high_nm) ? vacuum_to_air(band.high_nm) : band.high_nm) {}

double AirSeam::vacuum_nm(double listed_nm, std::optional<double> levels_nm) {
  // The value lies below the band as listed, yet inside it when taken as air, so both readings are
  // possible. Any other line ends the current run, even one in the gap.
  if (listed_nm < band_.low_nm && air_to_vacuum(listed_nm) >= band_.low_nm) return overlap_line(listed_nm, levels_nm);
  end_run();
  if (listed_nm < band_.low_nm || listed_nm >= band_.high_nm) return listed_nm;
  if (air_to_vacuum(listed_nm) >= band_.high_nm) return gap_line(listed_nm, levels_nm);
  return air_to_vacuum(listed_nm);
}

double AirSeam::overlap_line(double listed_nm, std::optional<double> levels_nm) {
  const double air = air_to_vacuum(listed_nm);
  const Reading levels = by_levels(listed_nm, air, levels_nm);
  // Must be worked out before previous_nm_ is overwritten. Equal neighbours are no drop.
  const bool drop = in_run_ && listed_nm < previous_nm_;
  in_run_ = true;
  previous_nm_ = listed_nm;
  if (levels == Reading::kVacuum) {
    // The lines before it in the run lie further blue: vacuum too.
    overlap_.vacuum += pending_ + 1;
    pending_ = 0;
    return listed_nm;
  }
  // For 199.94, 199.97, 199.95 without levels, the first two wait in pending_. The third is a
  // drop, so those two are counted as vacuum and it is read as air, as are later lines of the run
  // unless their levels say vacuum. Levels that say air without a drop tell nothing about the
  // lines before, which stay pending.
  if (levels == Reading::kAir || air_from_here_ || drop) {
    if (drop) {
      overlap_.vacuum += pending_;
      pending_ = 0;
    }
    air_from_here_ = true;
    ++overlap_.air;
    return air;
  }
  // The caller already has this line's value as vacuum. What follows can only move it from
  // undecided to vacuum in the counts.
  ++pending_;
  return listed_nm;
}

// Order plays no part here: each line is judged by its own levels, with air as the default.
double AirSeam::gap_line(double listed_nm, std::optional<double> levels_nm) {
  const double air = air_to_vacuum(listed_nm);
  switch (by_levels(listed_nm, air, levels_nm)) {
    case Reading::kVacuum:
      ++gap_.vacuum;
      return listed_nm;
    case Reading::kAir:
      ++gap_.air;
      return air;
    case Reading::kNone:
      break;
  }
  ++gap_.undecided;
  return air;
}

// previous_nm_ needs no reset, because it is read only while in_run_ is set. A second call adds
// nothing, since pending_ is then 0.
void AirSeam::end_run() {
  overlap_.undecided += pending_;
  pending_ = 0;
  in_run_ = false;
  air_from_here_ = false;
}

void AirSeam::finish() { end_run(); }

std::vector<std::string> AirSeam::notes() const {
  std::vector<std::string> out;
  const std::string overlap = "listed between " + fixed(overlap_low_nm_, 4) + " and " + shortest(band_.low_nm) +
                              " nm, where air and vacuum values overlap";
  if (const std::size_t decided = overlap_.air + overlap_.vacuum; decided > 0) {
    out.push_back(lines(decided) + " " + overlap + ": " + std::to_string(overlap_.air) + " read as air, " +
                  std::to_string(overlap_.vacuum) + " as vacuum, as the order of " + list_ +
                  "'s lines or their level energies tell");
  }
  if (overlap_.undecided > 0) {
    out.push_back(lines(overlap_.undecided) + " " + overlap + ", read as vacuum: neither the order of " + list_ +
                  "'s lines nor level energies tell which " + (overlap_.undecided == 1 ? "it is" : "they are"));
  }
  const std::size_t in_gap = gap_.air + gap_.vacuum + gap_.undecided;
  if (in_gap > 0) {
    std::string note = lines(in_gap) + " listed between " + fixed(gap_low_nm_, 4) + " and " +
                       shortest(band_.high_nm) + " nm, where " + list_ + " should give neither air nor vacuum values: ";
    if (gap_.air + gap_.vacuum > 0) {
      note += std::to_string(gap_.air) + " read as air and " + std::to_string(gap_.vacuum) +
              " as vacuum by their level energies, ";
    }
    note += std::to_string(gap_.undecided) + " read as air";
    out.push_back(note);
  }
  return out;
}

}  // namespace linex::util
