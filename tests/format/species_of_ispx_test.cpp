// Species read back from ISPX, named as the plot names them.
#include "format/species.h"

#include <gtest/gtest.h>

namespace linex {
namespace {

TEST(IspxSpeciesTest, NamesElementAndStage) {
  struct Case {
    std::int32_t ispx;
    const char* name;
  };
  const Case cases[] = {
      {1, "H I"},
      {151, "Fe I"},
      {152, "Fe II"},
      {156, "Fe VI"},   // the sixth slot of iron: stage 5
      {36, "C VI"},     // the sixth slot of carbon: stage 5
      {335, "Fe VII"},  // stage 6 of iron, in the fifth slot of barium
      {515, "Fe X"},
      {299, "Ca VII"},
      {331, "Ba I"},
      {589, "Es I"},
      {240, "40.99"},   // a special species: the sixth slot of zirconium, no element reading
      {0, "ISPX 0"},    // no row holds these
      {6, "ISPX 6"},
      {9999, "ISPX 9999"},
  };

  for (const Case& c : cases) EXPECT_EQ(species_name(c.ispx), c.name) << c.ispx;
  EXPECT_FALSE(species_of_ispx(240));
  EXPECT_TRUE(is_species_index(240));
  EXPECT_FALSE(is_species_index(6));
}

}  // namespace
}  // namespace linex
