/*
 * Supplies the tables of input sources and hashes the inputs on a side thread. The hashing must
 * start before a ListSources is built, because the constructor waits for its result. Records are
 * then added in list order, finish_beside() writes the file and publish() renames it.
 */
#include "linex-util/pack/list_sources.h"

#include <system_error>
#include <utility>

#include "linex-util/common/errors.h"


namespace linex::util {

std::future<InputDigests> start_input_digests(const std::vector<std::string>& inputs) {
  // The list is captured by copy because the work may outlive the caller's reference. One entry is
  // pushed per input, empty or not, so that index i stays input i.
  auto digest_all = [inputs] {
    InputDigests out;
    for (const std::string& in : inputs) {
      // Standard input cannot be read twice; an input that cannot be read fails its reading.
      try {
        out.push_back(in == "-" ? std::nullopt : digest_of_file(in));
      } catch (const DataError&) {
        out.push_back(std::nullopt);
      }
    }
    return out;
  };
  try {
    return std::async(std::launch::async, digest_all);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, digest_all);  // no thread to be had: when asked
  }
}

SourcesTables input_sources(LineCollector& collector, const std::vector<std::string>& inputs,
                            const InputDigests& digests) {
  // Sorted before the tables are taken and, through the constructor, before add() looks up
  // citations.
  collector.sort_citations();
  SourcesTables tables = collector.sources_tables();
  for (std::size_t i = 0; i < tables.inputs.size() && i < inputs.size(); ++i) {
    SourceInput& in = tables.inputs[i];
    in.path = inputs[i];
    if (i < digests.size() && digests[i]) {
      in.size = digests[i]->first;
      in.has_digest = true;
      in.sha256 = digests[i]->second;
    }
  }
  return tables;
}

ListSources::ListSources(LineCollector& collector, const std::vector<std::string>& inputs,
                         std::future<InputDigests>& digests)
    : collector_(collector), writer_(input_sources(collector, inputs, digests.get())) {}

void ListSources::finish_beside(const std::string& list_path) {
  out_ = std::make_unique<OutputFile>(sources_path_of(list_path));
  out_->write(writer_.finish());
  out_->finish();
}

void ListSources::publish() {
  if (out_) out_->publish();
}

}  // namespace linex::util
