// The tool's text handling: number parsing and printing, CSV fields, XML escaping, axis ticks.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "linex-util/common/campaign_vocabulary.h"
#include "linex-util/common/number_text.h"
#include "linex-util/common/table_writer.h"
#include "linex-util/plot/svg_plot.h"
#include "linex-util/plot/svg_text.h"
#include "linex-util/readers/field_splitter.h"
#include "support/csv_fields.h"

namespace linex::util {
namespace {

// Runs the tool's small text functions over tables of inputs and expected results, where
// std::nullopt or an empty list stands for input that must be refused or gives nothing. Three
// checks go beyond fixed answers: parse_decimal is held against std::from_chars on random
// decimals, csv_field's output is read back by split_csv_line, and TableWriter's output is
// measured in a temporary file. Each test makes its own data, so their order does not matter.
TEST(NumberTextTest, ParseDecimal) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // The whole text must be a number: a blank in front or a second point refuses it. An overflow
  // such as 1e999 gives no value rather than infinity, and one leading plus is allowed.
  const Case cases[] = {
      {"1.5", 1.5},   {"+7", 7.0},     {"-0.25", -0.25}, {".5", 0.5},          {"1e3", 1000.0},
      {"2E-3", 0.002}, {"0", 0.0},     {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
      {"nan", std::nullopt}, {"-inf", std::nullopt}, {"infinity", std::nullopt}, {"1e999", std::nullopt},
      {"1,5", std::nullopt}, {"1.2.3", std::nullopt}, {" 1", std::nullopt}, {"0x10", std::nullopt},
      {"1e", std::nullopt}, {"++1", std::nullopt},
      // Two signs are a typo, never the second sign's number.
      {"+-1.5", std::nullopt}, {"-+1.5", std::nullopt}, {"--1.5", std::nullopt}, {"+-1234567.891e-3", std::nullopt},
      {"1e+-5", std::nullopt}, {"1e-+5", std::nullopt}, {"1e+5", 1e5},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_decimal(c.text), c.value) << '"' << c.text << '"';
}

// Decimals of every shape line lists use read to the same double as from_chars reads them.
TEST(NumberTextTest, ParseDecimalAgreesWithFromChars) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(11);
  const auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + random() % 10);
    return s;
  };
  for (int i = 0; i < 200000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    text += digits(static_cast<int>(random() % 9));
    if (random() % 3 != 0) text += "." + digits(static_cast<int>(random() % 12));
    // With no digit on either side of the point the text is no number, so "-." becomes "-.7". This
    // must come before the exponent, whose digits would hide that the mantissa has none.
    if (text.find_first_of("0123456789") == std::string::npos) text += "7";
    if (random() % 3 == 0) {
      text += random() % 2 == 0 ? "e" : "E";
      text += random() % 2 == 0 ? "-" : (random() % 2 == 0 ? "+" : "");
      // At most 8 digits before the point, 11 after it and an exponent up to 39 keep every nonzero
      // value roughly between 1e-50 and 1e47, so from_chars meets no overflow or underflow.
      text += std::to_string(random() % 40);
    }
    double want = 0.0;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, want);
    // Checks the generated text itself: unless from_chars reads all of it, there is nothing to
    // compare with.
    ASSERT_TRUE(ec == std::errc() && end == last) << text;
    const std::optional<double> got = parse_decimal(text);
    ASSERT_TRUE(got.has_value()) << text;
    // Comparing bytes also tells -0.0 from 0.0, which == would take as equal.
    ASSERT_EQ(std::memcmp(&*got, &want, sizeof want), 0) << text << ": " << *got << " != " << want;
  }
}

TEST(NumberTextTest, ShortestReadsBackExactly) {
  struct Case {
    double value;
    const char* text;
  };
  // The notation changes with size: 0.0001 is still written plainly, while 0.00009 and 1e15 take
  // an exponent.
  const Case cases[] = {
      {500000.0, "500000"},
      {0.25, "0.25"},
      {0.0001, "0.0001"},
      {0.00009, "9e-05"},
      {1.9999980000601777e-06, "1.9999980000601777e-06"},
      {403.4300041190223, "403.4300041190223"},
      {1e15, "1e+15"},
      {-2.5, "-2.5"},
      {0.0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortest(c.value), c.text);
  // A float needs its own shortest digits: 0.1f widened to double would print as
  // 0.10000000149011612.
  EXPECT_EQ(shortest(0.1f), "0.1");
  EXPECT_EQ(shortest(1000.00055f), "1000.00055");
  EXPECT_EQ(shortest(9.999989e-08f), "9.999989e-08");
}

TEST(CsvTest, SplitLine) {
  using Fields = std::vector<std::string>;
  struct Case {
    const char* line;
    std::optional<Fields> fields;
  };
  // Blanks around a field go, those within quotes stay, and a doubled quote stands for one. A
  // comma at the end opens one more, empty field. An unclosed quote, or text right after a closing
  // one, refuses the line.
  const Case cases[] = {
      {"a,b,c", Fields{"a", "b", "c"}},
      {" a , b ,c ", Fields{"a", "b", "c"}},
      {"a,,c", Fields{"a", "", "c"}},
      {"a,", Fields{"a", ""}},
      {"\"x, y\",2", Fields{"x, y", "2"}},
      {"\"say \"\"hi\"\"\"", Fields{"say \"hi\""}},
      {" \"q\" ,1", Fields{"q", "1"}},
      {"\"open,1", std::nullopt},
      {"\"q\"x,1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(split_csv_line(c.line), c.fields) << c.line;
}

// VALD quotes with apostrophes and may leave a reference text unclosed; NIST tables use tabs.
TEST(CsvTest, FieldSyntaxes) {
  struct Case {
    FieldSyntax syntax;
    const char* line;
    std::vector<std::string> fields;  // empty: the line does not split
    std::vector<bool> quoted;
  };
  // The members are the separator, the quote character and whether a quote left open at the line's
  // end is accepted.
  const FieldSyntax vald{',', '\'', true};
  const FieldSyntax tabs{'\t', '"', false};
  const Case cases[] = {
      {vald, "'Fe 1', 5000.1, 'ref, x'", {"Fe 1", "5000.1", "ref, x"}, {true, false, true}},
      {vald, "'Fe 1', 'ref cut sh", {"Fe 1", "ref cut sh"}, {true, true}},
      {vald, "'_ QX01', -1.0,", {"_ QX01", "-1.0", ""}, {true, false, false}},
      {tabs, " a b \t\t\"c\td\" ", {"a b", "", "c\td"}, {false, false, true}},
      {FieldSyntax{}, "\"open,1", {}, {}},
  };
  for (const Case& c : cases) {
    FieldSplitter splitter(c.syntax);
    const bool ok = splitter.split(c.line);
    // An empty list marks a refused line, so a case that should split needs at least one field.
    EXPECT_EQ(ok, !c.fields.empty()) << c.line;
    if (!ok) continue;
    std::vector<std::string> fields;
    std::vector<bool> quoted;
    for (std::size_t i = 0; i < splitter.size(); ++i) {
      fields.emplace_back(splitter[i]);
      quoted.push_back(splitter.quoted(i));
    }
    EXPECT_EQ(fields, c.fields) << c.line;
    EXPECT_EQ(quoted, c.quoted) << c.line;
  }
}

TEST(CsvTest, FieldQuoting) {
  EXPECT_EQ(csv_field("26.01"), "26.01");
  EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
  EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
  // The blanks at the end force the quotes, since split_csv_line trims a bare field.
  EXPECT_EQ(csv_field("K   "), "\"K   \"");
  // What csv_field writes, split_csv_line reads back.
  for (const std::string s : {"a,b", "say \"hi\"", "K   ", "  "}) {
    EXPECT_EQ(split_csv_line(csv_field(s) + ",x"), (std::vector<std::string>{s, "x"})) << s;
  }
}

// A row must have one cell per column, in either form; a wrong row writes nothing.
TEST(TableWriterTest, RefusesARowOfAnotherWidth) {
  for (const bool csv : {false, true}) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    TableWriter t(out, {{"a", 3}, {"b", 3}}, csv);
    t.row({"1", "2"});
    EXPECT_THROW(t.row({"1"}), std::logic_error) << csv;
    EXPECT_THROW(t.row({"1", "2", "3"}), std::logic_error) << csv;
    std::fflush(out);
    // The plain form takes 9 bytes: two cells of width 3, two blanks between them and the newline.
    // A refused row that had already written a cell would raise the count.
    EXPECT_EQ(std::ftell(out), csv ? 4 : 9) << csv;  // only the good row: "1,2\n" or "  1    2\n"
    std::fclose(out);
  }
}

// Each {name} of a pattern takes its value, wherever it stands and however often; a name
// without one is a mistake in the pattern, refused.
TEST(FillWordsTest, FillsEachNameAndRefusesAMissingOne) {
  using campaign_words::fill_words;
  EXPECT_EQ(fill_words(campaign_words::damage::kSize, {{"file", "fort.12"}, {"found", "0"}, {"recorded", "800"}}),
            "fort.12 holds 0 bytes, its outcome says 800");
  // An empty value is a value; only a name that is not given is refused.
  EXPECT_EQ(fill_words("{a}{a}-{b}", {{"a", "x"}, {"b", ""}}), "xx-");
  EXPECT_EQ(fill_words("no names", {}), "no names");
  EXPECT_THROW(fill_words("{file} and {other}", {{"file", "f"}}), std::logic_error);
  // A brace that never closes is refused too, even though the name after it has a value.
  EXPECT_THROW(fill_words("{file", {{"file", "f"}}), std::logic_error);
}

TEST(SvgTest, XmlEscape) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // EF BF BD is U+FFFD, the replacement character. It is written once for each bad byte, so a
  // surrogate's three bytes give three. Of the control characters here, the tab stays and the bell
  // is replaced.
  const Case cases[] = {
      {"plain fort.14", "plain fort.14"},
      {"a&b<c>\"d'e", "a&amp;b&lt;c&gt;&quot;d&apos;e"},
      {"tab\there", "tab\there"},
      {std::string("bell\x07", 5), "bell\xEF\xBF\xBD"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},                // UTF-8 kept
      {"caf\xE9 x", "caf\xEF\xBF\xBD x"},            // Latin-1 byte replaced
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x94\xAD", "\xF0\x9F\x94\xAD"},
      {"\xE2\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(xml_escape(c.text), c.escaped) << c.text;
}

TEST(SvgTest, NiceTicks) {
  struct Case {
    double lo, hi;
    int target;
    std::vector<double> values;
    int decimals;
  };
  // The target is a guide, not a limit: 499.6 to 520.4 with 8 asks for steps of 2.6, gets steps of
  // 2 and so 11 ticks. Near 1e20 doubles lie 16384 apart, more than the 12500 that 1e5 / 8 asks
  // for, and the width of the last range overflows to infinity.
  const Case cases[] = {
      {499.6, 520.4, 8, {500, 502, 504, 506, 508, 510, 512, 514, 516, 518, 520}, 0},
      {-6.0, 1.0, 6, {-6, -5, -4, -3, -2, -1, 0, 1}, 0},
      {400.01, 400.09, 8, {400.01, 400.02, 400.03, 400.04, 400.05, 400.06, 400.07, 400.08, 400.09}, 2},
      {380.0, 700.0, 8, {400, 450, 500, 550, 600, 650, 700}, 0},
      {-0.5, 0.5, 4, {-0.4, -0.2, 0, 0.2, 0.4}, 1},
      {1.0, 1.0, 8, {}, 0},
      // Ranges whose ticks a double cannot tell apart, or whose width it cannot hold: none.
      {1e20, 1e20 + 1e5, 8, {}, 0},
      {-1e308, 1e308, 8, {}, 0},
  };
  for (const Case& c : cases) {
    const Ticks t = nice_ticks(c.lo, c.hi, c.target);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(t.values.size(), c.values.size()) << c.lo << ".." << c.hi;
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_NEAR(t.values[i], c.values[i], 1e-9);
    EXPECT_EQ(t.decimals, c.decimals) << c.lo << ".." << c.hi;
  }
}

}  // namespace
}  // namespace linex::util
