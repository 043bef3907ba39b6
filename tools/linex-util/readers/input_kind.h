// Recognising the kind of a line list from the start of its content, by the signs the table of
// readers gives (line_list_readers.h).
#pragma once

#include <string_view>

#include "linex-util/readers/line_list_readers.h"

namespace linex::util {

// The kind of a list from its first lines (`head`, a byte-order mark at its start ignored), as
// ContentSign says.
const LineListReader& recognise_input(std::string_view head);

}  // namespace linex::util
