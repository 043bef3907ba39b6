#include "linex-util/run_files/record_file.h"

#include "format/line_records.h"
#include "format/run_header.h"
#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/input_file.h"
#include "linex-util/run_files/record_stream.h"

namespace linex::util {

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::kList: return "list";
    case FileKind::kCompact: return "compact";
    case FileKind::kFull: return "full";
    case FileKind::kHeader: return "header";
  }
  return "?";
}

const char* kind_description(FileKind kind) {
  switch (kind) {
    case FileKind::kList: return "packed line list (fort.11)";
    case FileKind::kCompact: return "compact line file (fort.12)";
    case FileKind::kFull: return "full line file (fort.14)";
    case FileKind::kHeader: return "run header file (fort.93)";
  }
  return "?";
}

std::uint64_t file_size(const std::string& path) {
  const PathStatus s = status_of(path);
  if (!s.ok()) throw DataError("cannot read " + system_message(path, s.error));
  if (s.status.directory()) throw DataError("cannot read " + path + ": is a directory");
  return s.status.size;
}

FileKind guess_kind(const std::string& path) {
  const InputFile file(path);
  SequentialRecordStream stream(file, {});
  SequentialRecordStream::Record first;
  if (stream.next(first) || !stream.fault()) {
    const std::uint64_t n = first.size;
    if (n == CompactLine::kSize) return FileKind::kCompact;
    if (n == FullLineArea::kSize) return FileKind::kFull;
    if (n == RunHeader::kReadSize || n == RunHeader::kWrittenSize) return FileKind::kHeader;
    throw DataError(path + ": a sequential record file whose first record has a payload of " +
                    std::to_string(n) + " bytes, which is none of the kinds dump reads (compact 32, "
                    "full 224, header 2848 or 2856); use --kind list if it is a packed line list");
  }
  if (file.size() % PackedLine::kSize == 0) return FileKind::kList;
  throw DataError(path + ": cannot tell what this file is: not a sequential record file (" +
                  stream.fault()->describe({}) + ") and not a packed line list (size " +
                  std::to_string(file.size()) + " bytes is not a multiple of 16)");
}

void read_packed_list(const std::string& path, const CheckedCallback& checked,
                      const std::function<bool(std::uint64_t, const unsigned char*)>& visit) {
  const InputFile file(path);
  if (file.size() % PackedLine::kSize != 0) {
    throw DataError(path + ": not a " + kind_description(FileKind::kList) + ": size " +
                    std::to_string(file.size()) + " bytes is not a multiple of 16");
  }
  if (checked) checked();
  PackedRecordStream stream(file);
  const unsigned char* records = nullptr;
  std::size_t count = 0;
  std::uint64_t number = 0;
  while (stream.next(records, count)) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!visit(++number, records + i * PackedLine::kSize)) return;
    }
  }
}

void read_sequential_file(const std::string& path, FileKind kind,
                          const std::vector<std::size_t>& payload_sizes, const CheckedCallback& checked,
                          const std::function<bool(std::uint64_t, const std::vector<unsigned char>&)>& visit) {
  const InputFile file(path);
  SequentialRecordStream::Record record;
  SequentialRecordStream check(file, payload_sizes);
  while (check.next(record)) {
  }
  if (check.fault()) {
    throw DataError(path + ": not a " + kind_description(kind) + ": " + check.fault()->describe(payload_sizes));
  }
  if (checked) checked();
  SequentialRecordStream stream(file, payload_sizes);
  std::vector<unsigned char> payload;
  while (stream.next(record)) {
    payload.assign(record.payload, record.payload + record.size);
    if (!visit(stream.records(), payload)) return;
  }
  if (stream.fault() || stream.records() != check.records()) {
    throw DataError("cannot read " + path + ": file changed while being read");
  }
}

}  // namespace linex::util
