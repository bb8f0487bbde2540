#pragma once

// A Markdown export template: the texts from which an article with its highlights, note and AI
// conversation is written into the vault. Placeholders are names in double braces; "{{#name}}"
// opens and "{{/name}}" closes a section. Filling them is the exporter's business.

#include <string>

#include "core/records/json_coding.h"

namespace ls {

struct ExportTemplate {
  std::string id;
  std::string name;
  std::string frontmatter;
  std::string bodyTemplate;
  std::string highlightTemplate;
  bool isDefault = false;

  // A copy of the built-in template (`default` is a keyword, hence the underscore).
  static ExportTemplate default_();

  friend bool operator==(const ExportTemplate&, const ExportTemplate&) = default;
};

// Keys are the field names, all six required.
void to_json(Json& json, const ExportTemplate& value);
void from_json(const Json& json, ExportTemplate& value);

}  // namespace ls
