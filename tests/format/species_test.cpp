// Species codes as written in a CSV line list, and their ISPTAB rows.
#include "format/species.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "format/value_tables.h"

namespace linex {
namespace {

TEST(SpeciesTest, CodesToRows) {
  struct Case {
    const char* code;
    std::optional<std::int32_t> row;  // nullopt: not a code, or no such species
  };
  const Case cases[] = {
      {"1.00", 1},      // H I
      {"1.01", 2},      // H II
      {"1.02", std::nullopt},
      {"2.02", 5},      // He III
      {"26.00", 351},   // Fe I
      {"26.01", 352},   // Fe II
      {"26", 351},
      {"26.1", std::nullopt},  // tenths: stage 10, which no element has
      {"26.010", 352},
      {"026.01", 352},
      {"20.06", 216},   // Ca VII: a row of its own (borrowing a slot of element 50)
      {"28.09", 415},
      {"28.10", std::nullopt},
      {"29.02", 437},
      {"30.02", 467},
      {"30.03", std::nullopt},
      {"31.00", 496},
      {"56.01", 622},   // Ba II
      {"56.02", 623},
      {"56.03", std::nullopt},
      {"99.02", 838},
      {"0.00", std::nullopt},
      {"100.00", std::nullopt},
      {"-26.01", std::nullopt},
      {"26.", std::nullopt},
      {"26.011", std::nullopt},
      {"26,01", std::nullopt},
      {"Fe", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Species> s = parse_species_code(c.code);
    EXPECT_EQ(s ? species_row(*s) : std::nullopt, c.row) << c.code;
  }
}

// Every row 1..840 names one species; packing that species gives the row back exactly when the
// row holds a species index, and is refused otherwise.
TEST(SpeciesTest, EveryRowRoundTrips) {
  for (std::int32_t k = 1; k <= 840; ++k) {
    const std::optional<Species> s = species_of_row(k);
    ASSERT_TRUE(s) << k;
    const std::optional<Species> parsed = parse_species_code(species_code_text(*s));
    ASSERT_TRUE(parsed) << k;
    EXPECT_EQ(parsed->z, s->z);
    EXPECT_EQ(parsed->stage, s->stage);
    EXPECT_EQ(species_row(*s), isptab(k) != 0 ? std::optional<std::int32_t>(k) : std::nullopt) << k;
  }
  EXPECT_EQ(species_of_row(0), std::nullopt);
  EXPECT_EQ(species_of_row(841), std::nullopt);
}

TEST(SpeciesTest, TextAndSymbols) {
  EXPECT_EQ(species_code_text({26, 1}), "26.01");
  EXPECT_EQ(species_code_text({1, 0}), "1.00");
  EXPECT_EQ(species_code_text({30, 30}), "30.30");
  EXPECT_EQ(parse_species_code("26.1")->stage, 10);
  EXPECT_EQ(parse_species_code("26.01")->stage, 1);
  EXPECT_EQ(element_symbol(1), "H");
  EXPECT_EQ(element_symbol(26), "Fe");
  EXPECT_EQ(element_symbol(99), "Es");
  EXPECT_EQ(element_symbol(0), "Z0");
  EXPECT_EQ(element_of_ispx(151), 26);  // Fe I
  EXPECT_EQ(element_of_ispx(156), 26);  // slot 6 of iron
  EXPECT_EQ(element_of_ispx(157), 27);
}

}  // namespace
}  // namespace linex
