#include "linex-util/pack/list_sources.h"

#include <utility>


namespace linex::util {

SourcesTables input_sources(LineCollector& collector, const std::vector<std::string>& inputs) {
  collector.sort_citations();
  SourcesTables tables = collector.sources_tables();
  for (std::size_t i = 0; i < tables.inputs.size() && i < inputs.size(); ++i) {
    SourceInput& in = tables.inputs[i];
    in.path = inputs[i];
    if (inputs[i] == "-") continue;  // standard input cannot be read twice
    if (const auto digest = digest_of_file(inputs[i])) {
      in.size = digest->first;
      in.has_digest = true;
      in.sha256 = digest->second;
    }
  }
  return tables;
}

ListSources::ListSources(LineCollector& collector, const std::vector<std::string>& inputs)
    : collector_(collector), writer_(input_sources(collector, inputs)) {}

void ListSources::finish_beside(const std::string& list_path) {
  out_ = std::make_unique<OutputFile>(sources_path_of(list_path));
  out_->write(writer_.finish());
  out_->finish();
}

void ListSources::publish() {
  if (out_) out_->publish();
}

}  // namespace linex::util
