// Line list fixtures in the exact shape of the files users have: the closing sections of VALD
// extracts, Windows line endings, gzip compression. All values are invented.
#pragma once

#include <string>

namespace linex::testing {

// What follows the last transition of a VALD extract: for an extract stellar the model
// atmosphere line and the abundance lines of all 99 elements (two to six quoted 'El:value'
// fields a line, each followed by a comma but the closing 'END'); the remark on isotopic scaling
// when the oscillator strengths were scaled; then the references.
std::string vald_closing(bool stellar, bool scaled);

// `text` with every line end written as "\r\n".
std::string with_crlf(const std::string& text);

// `text` as a gzip file (one member, no file name, no time stamp), made with zlib.
std::string gzip_of(const std::string& text);

// A NIST ASD line table of H I from 655 to 657 nm in vacuum, as its CSV output of one spectrum
// gives it (values written ="..."): the seven fine-structure components of H alpha, Ritz
// wavelengths only, and the row of the whole 2-3 multiplet (configurations 2 and 3, no terms and
// no J, g 8 and 18, log gf 0.710, observed 656.460 +- 0.003 nm and Ritz 656.4632 +- 0.0007 nm).
// The rows come in the table's order, by wavelength; the total is the sixth.
extern const char* const kNistHAlphaTable;

}  // namespace linex::testing
