// Telling text from binary content, and what binary content looks like, from the first bytes of
// a file: so that a line list reader refuses a binary file with a sentence instead of echoing its
// bytes, and pack does not overwrite a file that is not a packed line list without being told to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace linex::util {

// True when `bytes` hold no NUL and no other control byte than tab, line feed, vertical tab,
// form feed and carriage return: what a line list (VALD, NIST, CSV) is made of. UTF-8 and other
// bytes from 0x80 on are text.
bool reads_as_text(std::string_view bytes);

// What `head`, the first bytes of a file of `size` bytes (when known), looks like when it is not
// a text line list, in words for a message: "a packed line list (binary, 16-byte records)", "a
// PNG image", "UTF-16 text (save it as UTF-8)", ... nullopt when it reads as text.
std::optional<std::string> foreign_content(std::string_view head, std::optional<std::uint64_t> size);

// What `head` looks like when it starts like a file of a known kind other than a line list: an
// image, a document, an archive, compressed data, UTF-16 text, or one of the
// pipeline's sequential record files (a line file, a run header). nullopt otherwise.
std::optional<std::string> known_foreign_kind(std::string_view head);

// What `head` looks like when it starts like a line file or a run header of a run directory (a
// first record framed with the payload size of one), in words for a message; nullopt otherwise.
std::optional<std::string> run_record_file_kind(std::string_view head);

// Whether `head` (the first bytes of a file of `size` bytes) looks like a packed line list:
// binary, the size a multiple of 16, and its first records what pack writes (sorted by IWL, a
// species code, gf and the other indexes within the value table).
bool looks_like_packed_list(std::string_view head, std::uint64_t size);

}  // namespace linex::util
