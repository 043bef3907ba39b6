/*
 * Writes and reads the binary file that says, for each 16-byte record of a packed list, which
 * input and line it came from and which citations it carries. SourcesWriter takes the records in
 * list order through add, and one call of finish returns the bytes: header, SHA-256 digests of the
 * list's blocks, tables, index of offsets, then the encoded records. SourcesFile checks and loads
 * all but the records when it is opened, and decodes those block by block on request. The digests
 * tie the file to one list: binding_problem hashes the list's blocks again and compares. Writer
 * and reader must agree on field order and block size.
 */
#include "linex-util/run_files/sources_file.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "linex-util/common/errors.h"
#include "linex-util/common/system_message.h"
#include "linex-util/run_files/file_names.h"
#include "linex-util/run_files/file_status.h"
#include "linex-util/run_files/input_file.h"

namespace linex::util {

namespace {

constexpr char kMagic[8] = {'L', 'X', 'S', 'O', 'U', 'R', 'C', 'E'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 72;
constexpr std::size_t kRecordBytes = 16;  // a packed line record

// The header's fields, at these offsets.
constexpr std::size_t kAtVersion = 8;
// The block size is stored so that a reader built with another one refuses the file rather than
// misplacing its blocks.
constexpr std::size_t kAtBlockRecords = 12;
constexpr std::size_t kAtRecords = 16;
constexpr std::size_t kAtBytes = 24;
constexpr std::size_t kAtTables = 32;
constexpr std::size_t kAtIndex = 40;
constexpr std::size_t kAtFileBytes = 48;
constexpr std::size_t kAtBlocks = 56;
static_assert(kAtBlocks + 8 + 8 == kHeaderBytes, "the header ends with 8 reserved bytes");

void put_u8(std::string& out, std::uint8_t v) { out += static_cast<char>(v); }
// Lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
// Overwrites bytes that are already there, for header fields whose values are known only once the
// rest has been laid out. The range must lie within out.
void set_u32(std::string& out, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void set_u64(std::string& out, std::size_t at, std::uint64_t v) {
  for (std::size_t i = 0; i < 8; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void put_text(std::string& out, const std::string& text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}
// Seven bits a byte, lowest first, with the top bit set on all but the last byte. 300 becomes AC
// 02, values below 128 take one byte, and a full 64-bit value takes ten.
void put_varint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}
// Folds the sign into the lowest bit so that small steps either way stay short: 0, -1, 1, -2
// become 0, 1, 2, 3. The shift is done on the unsigned value, which makes it well defined for
// negative numbers.
std::uint64_t zigzag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v < 0 ? -1 : 0);
}
std::int64_t unzigzag(std::uint64_t v) {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// Reads the fields of a part of the file, never past its end: "PATH: damaged" beyond.
class Fields {
 public:
  // Keeps a reference to the path and a view of the bytes, so both must outlive this object.
  Fields(const std::string& path, std::string_view bytes) : path_(path), bytes_(bytes) {}

  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)[0]); }
  std::uint32_t u32() {
    const std::string_view b = take(4);
    std::uint32_t v = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and
    // overwrite the higher bits.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
  }
  std::uint64_t u64() {
    const std::string_view b = take(8);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
  }
  std::string text() {
    const std::uint32_t n = u32();
    return std::string(take(n));
  }
  Sha256::Digest digest() {
    const std::string_view b = take(Sha256::kDigestBytes);
    Sha256::Digest d;
    std::memcpy(d.data(), b.data(), d.size());
    return d;
  }
  std::uint64_t varint() {
    std::uint64_t v = 0;
    // Ten bytes at most, with shifts 0 to 63. A tenth byte that still announces another one ends
    // the loop and is reported as damage.
    for (int shift = 0; shift < 64; shift += 7) {
      const auto b = static_cast<unsigned char>(take(1)[0]);
      v |= std::uint64_t{b & 0x7fu} << shift;
      if ((b & 0x80) == 0) return v;
    }
    damaged();
  }
  // A count of items of at least `each` bytes that the rest can hold.
  std::uint32_t count(std::size_t each) {
    const std::uint32_t n = u32();
    // Checked before callers size a vector by it, so a damaged count cannot ask for huge memory:
    // with 100 bytes left and items of at least 4, anything above 25 is refused. Dividing avoids a
    // product that could overflow.
    if (n > (bytes_.size() - at_) / each) damaged();
    return n;
  }
  [[noreturn]] void damaged() const { throw DataError(path_ + ": damaged (not as pack writes a sources file)"); }

 private:
  std::string_view take(std::size_t n) {
    // at_ never exceeds the size, so the subtraction cannot wrap, whereas at_ + n might for a
    // large n.
    if (n > bytes_.size() - at_) damaged();
    const std::string_view b = bytes_.substr(at_, n);
    at_ += n;
    return b;
  }

  const std::string& path_;
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Each list is preceded by its count and each text by its length. decode_tables reads the same
// fields in the same order, so a change here needs one there and a new kVersion.
std::string encode_tables(const SourcesTables& t) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(t.quantities.size()));
  for (const std::string& q : t.quantities) put_text(out, q);
  put_u32(out, static_cast<std::uint32_t>(t.inputs.size()));
  for (const SourceInput& in : t.inputs) {
    put_text(out, in.path);
    put_u64(out, in.size);
    put_u8(out, in.has_digest ? 1 : 0);
    // The digest's bytes are written even when has_digest is 0, which keeps the smallest size of
    // an input fixed for the reader's count check.
    out.append(reinterpret_cast<const char*>(in.sha256.data()), in.sha256.size());
    put_text(out, in.kind);
    put_text(out, in.conventions);
    put_u8(out, static_cast<std::uint8_t>(in.scaling));
  }
  put_u32(out, static_cast<std::uint32_t>(t.references.size()));
  for (const SourceReference& r : t.references) {
    put_u32(out, r.input);
    put_u32(out, r.number);
    put_text(out, r.code);
    put_text(out, r.text);
  }
  put_u32(out, static_cast<std::uint32_t>(t.sets.size()));
  for (const CitationSet& s : t.sets) {
    put_u32(out, static_cast<std::uint32_t>(s.size()));
    for (const Citation& c : s) {
      put_u8(out, c.quantity);
      put_u32(out, c.reference);
    }
  }
  return out;
}

SourcesTables decode_tables(Fields& f) {
  SourcesTables t;
  // The argument is the least an item can occupy, here the 4-byte length of an empty text. For
  // inputs it sums to 54, for references it is two numbers and two lengths, and for a citation 1 +
  // 4.
  t.quantities.resize(f.count(4));
  for (std::string& q : t.quantities) q = f.text();
  t.inputs.resize(f.count(4 + 8 + 1 + 32 + 4 + 4 + 1));
  for (SourceInput& in : t.inputs) {
    in.path = f.text();
    in.size = f.u64();
    in.has_digest = f.u8() != 0;
    in.sha256 = f.digest();
    in.kind = f.text();
    in.conventions = f.text();
    const std::uint8_t s = f.u8();
    // Checked before the cast, so that scaling holds only the values 0 to 2.
    if (s > 2) f.damaged();
    in.scaling = static_cast<IsotopicScaling>(s);
  }
  t.references.resize(f.count(16));
  for (SourceReference& r : t.references) {
    r.input = f.u32();
    r.number = f.u32();
    r.code = f.text();
    r.text = f.text();
    // Indexes between the tables are checked on reading, here and for citations below, so later
    // lookups through them stay in range. This needs inputs to be decoded before references, and
    // both before sets.
    if (r.input >= t.inputs.size()) f.damaged();
  }
  t.sets.resize(f.count(4));
  for (CitationSet& s : t.sets) {
    s.resize(f.count(5));
    for (Citation& c : s) {
      c.quantity = f.u8();
      c.reference = f.u32();
      if (c.quantity >= t.quantities.size() || c.reference >= t.references.size()) f.damaged();
    }
  }
  return t;
}

}  // namespace

// A digest of the block digests in order, which stands for the whole list without reading it
// again. It differs from the plain SHA-256 of the list's bytes.
Sha256::Digest ListBinding::digest() const {
  Sha256 h;
  for (const Sha256::Digest& d : blocks) h.update(d.data(), d.size());
  return h.finish();
}

// Hashes blocks on one worker thread while the caller goes on packing. A single worker takes them
// from the front of the queue, so the digests come out in the order of add, which is what ties
// digest b to block b.
class BlockDigests {
 public:
  BlockDigests() {
    try {
      // Started in the body rather than in an initialiser, because the mutex, queue and flag are
      // declared after worker_ and must exist before the thread uses them.
      worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      // No thread to be had: each block is hashed as it is handed over.
    }
  }
  // Destroying a thread that is still joinable would end the program, so the worker is joined even
  // when finish was never called.
  ~BlockDigests() { stop(); }

  void add(std::vector<unsigned char> block) {
    // worker_ is joinable from the constructor until stop, so this holds when no thread could be
    // started. Then nothing else touches done_ and no lock is needed.
    if (!worker_.joinable()) {
      done_.push_back(digest(block));
      return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(block));
    ready_.notify_one();
  }

  // Every block's digest, in order.
  std::vector<Sha256::Digest> finish() {
    // Once the worker is joined, done_ can be moved out without the mutex.
    stop();
    return std::move(done_);
  }

 private:
  static Sha256::Digest digest(const std::vector<unsigned char>& block) {
    Sha256 h;
    h.update(block.data(), block.size());
    return h.finish();
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return !queue_.empty() || ending_; });
      // The wait ends with an empty queue only when ending_ is set, so blocks still queued at that
      // moment are hashed before the thread leaves.
      if (queue_.empty()) return;
      std::vector<unsigned char> block = std::move(queue_.front());
      queue_.pop_front();
      // Hashing runs without the lock; otherwise add would wait for a whole block each time.
      lock.unlock();
      const Sha256::Digest d = digest(block);
      lock.lock();
      done_.push_back(d);
    }
  }

  void stop() {
    // Joining leaves worker_ not joinable, so the destructor's call after finish does nothing.
    if (!worker_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
      ready_.notify_one();
    }
    worker_.join();
  }

  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::vector<unsigned char>> queue_;
  bool ending_ = false;
  std::vector<Sha256::Digest> done_;  // written by the worker under the mutex until it ends
};

SourcesWriter::SourcesWriter(SourcesTables tables)
    : tables_(std::move(tables)), digests_(std::make_unique<BlockDigests>()) {}

// Defined here, where BlockDigests is a complete type, as deleting it requires.
SourcesWriter::~SourcesWriter() = default;

void SourcesWriter::add(const unsigned char* bytes, const RecordSource& source) {
  // Each block begins with its offset noted and the line count back at 0, so a reader can decode
  // it without the blocks before it.
  if (in_block_ == 0) {
    starts_.push_back(records_.size());
    previous_line_ = 0;
    block_.reserve(std::size_t{kSourcesBlockRecords} * kRecordBytes);
  }
  block_.insert(block_.end(), bytes, bytes + kRecordBytes);
  put_varint(records_, source.input);
  // Lines are stored as steps from the one before: 120 then 118 in a new block are steps 120 and
  // -2, written as 240 and 3. The unsigned difference may wrap, and the reader's unsigned sum
  // undoes that.
  put_varint(records_, zigzag(static_cast<std::int64_t>(source.line - previous_line_)));
  // 0 means no citations, so set s is written as s + 1. It is widened to 64 bits first so that the
  // addition cannot wrap.
  put_varint(records_, source.set == kNoCitations ? 0 : std::uint64_t{source.set} + 1);
  previous_line_ = source.line;
  ++binding_.records;
  if (++in_block_ == kSourcesBlockRecords) close_block();
}

void SourcesWriter::close_block() {
  digests_->add(std::move(block_));
  // A moved-from vector has no specified content, so it is set to empty before the next block is
  // gathered.
  block_ = {};
  in_block_ = 0;
}

std::string SourcesWriter::finish() {
  // The last block is usually shorter than the others and has not been closed by add. An empty
  // list has no blocks at all.
  if (in_block_ > 0) close_block();
  binding_.blocks = digests_->finish();
  binding_.bytes = binding_.records * kRecordBytes;
  // Holds the header's place with zeros; the fields are set at the end, when the offsets are
  // known, and the reserved bytes stay 0.
  std::string out(kHeaderBytes, '\0');
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  for (const Sha256::Digest& d : binding_.blocks) out.append(reinterpret_cast<const char*>(d.data()), d.size());
  const std::uint64_t tables_at = out.size();
  out += encode_tables(tables_);
  const std::uint64_t index_at = out.size();
  // The index has one entry more than there are blocks, the last being the end of the file, so
  // that a block's length is the difference of two entries. With index_at 1000 and 3 blocks, the
  // records start at 1032.
  const std::uint64_t records_at = index_at + 8 * (starts_.size() + 1);
  // starts_ counts from the first encoded record, while the file holds offsets from its own
  // beginning.
  for (const std::uint64_t s : starts_) put_u64(out, records_at + s);
  put_u64(out, records_at + records_.size());
  out += records_;
  set_u32(out, kAtVersion, kVersion);
  set_u32(out, kAtBlockRecords, kSourcesBlockRecords);
  set_u64(out, kAtRecords, binding_.records);
  set_u64(out, kAtBytes, binding_.bytes);
  set_u64(out, kAtTables, tables_at);
  set_u64(out, kAtIndex, index_at);
  set_u64(out, kAtFileBytes, out.size());
  set_u64(out, kAtBlocks, binding_.blocks.size());
  return out;
}

SourcesFile::SourcesFile(const std::string& path) : SourcesFile(path, std::make_unique<InputFile>(path)) {}

std::optional<SourcesFile> SourcesFile::open_if_present(const std::string& path) {
  std::unique_ptr<InputFile> file = InputFile::open_if_present(path);
  if (!file) return std::nullopt;
  return SourcesFile(path, std::move(file));
}

SourcesFile::SourcesFile(std::string path_given, std::unique_ptr<InputFile> file)
    : path_(std::move(path_given)), file_(std::move(file)) {
  // path_given has been moved from by now, so the messages use the member.
  const std::string& path = path_;
  if (!file_->regular()) throw DataError(path + ": not a regular file");
  const std::uint64_t size = file_->size();
  std::string header(kHeaderBytes, '\0');
  if (size < kHeaderBytes || file_->read_at(0, header.data(), kHeaderBytes) != kHeaderBytes ||
      std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) {
    throw DataError(path + ": not a sources file");
  }
  // The reads below follow the order of the header's offsets, from the version just after the
  // magic up to the number of blocks.
  Fields h(path_, std::string_view(header).substr(kAtVersion));
  const std::uint32_t version = h.u32();
  const std::uint32_t block_records = h.u32();
  if (version != kVersion || block_records != kSourcesBlockRecords) {
    throw DataError(path + ": a sources file of another version (" + std::to_string(version) + ")");
  }
  binding_.records = h.u64();
  binding_.bytes = h.u64();
  const std::uint64_t tables_at = h.u64();
  const std::uint64_t index_at = h.u64();
  const std::uint64_t file_bytes = h.u64();
  const std::uint64_t blocks = h.u64();
  if (file_bytes != size) throw DataError(path + ": cut short or grown (" + std::to_string(size) + " bytes, not " +
                                          std::to_string(file_bytes) + ")");
  // Each check in an order that keeps the arithmetic of the next one within 64 bits.
  if (blocks > size / Sha256::kDigestBytes || binding_.records > UINT64_MAX / kRecordBytes) h.damaged();
  // Rounds up without an addition that could overflow: two full blocks and one record more make 3.
  const std::uint64_t expected_blocks = binding_.records / kSourcesBlockRecords +
                                        (binding_.records % kSourcesBlockRecords == 0 ? 0 : 1);
  if (blocks != expected_blocks || binding_.bytes != binding_.records * kRecordBytes ||
      tables_at != kHeaderBytes + blocks * Sha256::kDigestBytes || index_at < tables_at || index_at > size ||
      (size - index_at) / 8 < blocks + 1) {
    h.damaged();
  }
  // Everything between the header and the encoded records is read at once. Positions within front
  // are file offsets less kHeaderBytes. The checks above ensure that this part lies inside the
  // file.
  std::string front(index_at + 8 * (blocks + 1) - kHeaderBytes, '\0');
  file_->read_exactly_at(kHeaderBytes, front.data(), front.size());
  Fields f(path_, front);
  binding_.blocks.resize(blocks);
  for (Sha256::Digest& d : binding_.blocks) d = f.digest();
  {
    // The view ends where the index begins, so a damaged table cannot run on into the index.
    Fields t(path_, std::string_view(front).substr(tables_at - kHeaderBytes, index_at - tables_at));
    tables_ = decode_tables(t);
  }
  Fields index(path_, std::string_view(front).substr(index_at - kHeaderBytes));
  block_offsets_.resize(blocks + 1);
  // The offsets may not fall, may not start before the end of the index, and must end at the
  // file's size. records() relies on this when it subtracts neighbours to get a block's length.
  std::uint64_t previous = index_at + 8 * (blocks + 1);
  for (std::uint64_t& o : block_offsets_) {
    o = index.u64();
    if (o < previous || o > size) index.damaged();
    previous = o;
  }
  if (block_offsets_.back() != size) index.damaged();
}

SourcesFile::~SourcesFile() = default;
SourcesFile::SourcesFile(SourcesFile&&) noexcept = default;

std::vector<RecordSource> SourcesFile::records(std::uint64_t first, std::uint64_t count) const {
  std::vector<RecordSource> out;
  if (first >= binding_.records || count == 0) return out;
  // Compares with what is left instead of adding first, so a huge count is cut to the last record
  // rather than wrapping.
  const std::uint64_t end = count > binding_.records - first ? binding_.records : first + count;
  out.reserve(end - first);
  for (std::uint64_t b = first / kSourcesBlockRecords; b * kSourcesBlockRecords < end; ++b) {
    std::string bytes(block_offsets_[b + 1] - block_offsets_[b], '\0');
    file_->read_exactly_at(block_offsets_[b], bytes.data(), bytes.size());
    Fields f(path_, bytes);
    const std::uint64_t block_first = b * kSourcesBlockRecords;
    const std::uint64_t block_end = std::min(binding_.records, block_first + kSourcesBlockRecords);
    // Since lines are stored as steps, a block is decoded from its first record even when `first`
    // lies further in; the earlier ones are read and not returned.
    std::uint64_t line = 0;
    for (std::uint64_t r = block_first; r < block_end && r < end; ++r) {
      RecordSource s;
      const std::uint64_t input = f.varint();
      line += static_cast<std::uint64_t>(unzigzag(f.varint()));  // modulo 2^64: no overflow on damaged bytes
      const std::uint64_t set = f.varint();
      // A set equal to the number of sets is valid, because the stored value is one higher than
      // the index.
      if (input >= tables_.inputs.size() || set > tables_.sets.size()) f.damaged();
      s.input = static_cast<std::uint32_t>(input);
      s.line = line;
      s.set = set == 0 ? kNoCitations : static_cast<std::uint32_t>(set - 1);
      if (r >= first) out.push_back(s);
    }
  }
  return out;
}

std::string sources_path_of(const std::string& list_path) {
  std::string resolved;
  // The name is built from the file that the links lead to, so a list opened through a link finds
  // the same sources file as when it is opened directly.
  const int e = follow_links(list_path, resolved);
  if (e == ENOENT) return list_path + kSourcesSuffix;  // a list about to be written
  if (e != 0) throw DataError("cannot read " + system_message(list_path, e));
  return resolved + kSourcesSuffix;
}

std::optional<std::string> binding_problem(const ListBinding& binding, const InputFile& list, std::uint64_t first,
                                           std::uint64_t count) {
  // The cheap test comes first, and equal sizes also ensure that the block reads below stay within
  // the list.
  if (list.size() != binding.bytes) {
    return "the list holds " + std::to_string(list.size()) + " bytes, the list the sources describe " +
           std::to_string(binding.bytes) + " (" + std::to_string(binding.records) + " records)";
  }
  if (binding.records == 0) return std::nullopt;
  // The blocks that records [first, first + count) touch (the one of `first` for none).
  const std::uint64_t from = std::min(first, binding.records - 1);
  // The last record wanted, held within the list. With 10 records and first 4, a count of 3 gives
  // 6, a count of 0 gives 4 itself, and a count of 20 gives 9.
  const std::uint64_t to = count == UINT64_MAX || count > binding.records - from ? binding.records - 1
                           : count == 0                                        ? from
                                                                               : from + count - 1;
  std::vector<unsigned char> block(std::size_t{kSourcesBlockRecords} * kRecordBytes);
  for (std::uint64_t b = from / kSourcesBlockRecords; b <= to / kSourcesBlockRecords; ++b) {
    const std::uint64_t at = b * kSourcesBlockRecords;
    // The last block may be short, and the writer hashed just the bytes it had, so the same number
    // must be hashed here.
    const std::uint64_t n = std::min<std::uint64_t>(kSourcesBlockRecords, binding.records - at);
    list.read_exactly_at(at * kRecordBytes, block.data(), n * kRecordBytes);
    Sha256 h;
    h.update(block.data(), n * kRecordBytes);
    if (h.finish() != binding.blocks[b]) {
      return "records " + std::to_string(at + 1) + " to " + std::to_string(at + n) +
             " are not those the sources describe (the list was changed or replaced after packing)";
    }
  }
  return std::nullopt;
}

std::optional<std::pair<std::uint64_t, Sha256::Digest>> digest_of_file(const std::string& path) {
  // Looked at before it is opened: a FIFO opened and closed here could end its writer's pipe.
  const PathStatus look = status_of(path);
  if (!look.ok() || !look.status.regular()) return std::nullopt;
  InputFile file(path);
  // The path may have come to name something else between the look and the opening, so the opened
  // file is asked again.
  if (!file.regular()) return std::nullopt;
  Sha256 h;
  std::vector<unsigned char> buffer(1u << 20);
  // Counts the bytes that were hashed rather than taking the file's stated size, so size and
  // digest describe the same bytes.
  std::uint64_t size = 0;
  for (std::size_t n; (n = file.read(buffer.data(), buffer.size())) > 0; size += n) h.update(buffer.data(), n);
  return std::make_pair(size, h.finish());
}

}  // namespace linex::util
