#pragma once

// An article gathered into one export package: its text, note, highlights and AI conversation
// with archive metadata from the export assistant, or, when it fails, from the rule-based topic
// classifier and what was stored before. Blocking (the assistant asks the network): run it on
// the thread pool.

#include <cstdint>
#include <memory>
#include <stop_token>

#include "core/records/obsidian_export_package.h"

namespace ls {

class ExportAssisting;
class RuleBasedTopicClassifying;
struct ServiceGraph;

// The graph's assistant, else the AI assistant over the relay client.
std::shared_ptr<const ExportAssisting> resolveExportAssistant(const ServiceGraph& graph);
// The graph's classifier, else a rule-based one with no topic restriction.
std::shared_ptr<const RuleBasedTopicClassifying> resolveTopicClassifier(const ServiceGraph& graph);

// Throws the reads' errors (RadovIruzi::notFound "article <id>" for a missing article); never
// the assistant's.
ObsidianExportPackage suggestExportPackage(const ServiceGraph& graph, std::int64_t articleId, bool useAI,
                                           std::stop_token stop = {});

}  // namespace ls
