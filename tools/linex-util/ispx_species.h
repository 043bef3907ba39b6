// The species of a converted line, read back from its species index ISPX, and its name as
// astronomers write it: element and ionisation stage in Roman numerals ("Fe I", "Fe II").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "linex-util/species.h"

namespace linex::util {

// The element and stage whose species row holds `ispx` in ISPTAB. Stages 6 to 9 of the iron-group
// elements, which borrow a slot of a heavier element, come back as what they are (stage 7 of Ca,
// not Sn). nullopt for the special species without an element reading (species rows above 840)
// and for an ISPX that no row holds.
std::optional<Species> species_of_ispx(std::int32_t ispx);

// True when a row of ISPTAB holds `ispx`, with or without an element reading.
bool is_species_index(std::int32_t ispx);

// "Fe II" for stage 1 of iron; for a line without an element reading, its species code as the
// full line file writes it ("40.99"); "ISPX 9999" for an index no species has.
std::string species_name(std::int32_t ispx);

}  // namespace linex::util
