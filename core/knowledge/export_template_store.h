#pragma once

// The export templates in export_templates: the built-in one (id "default") and the user's own.
// At most one template is marked default: marking one clears the others. The built-in row is
// written when it is missing and never overwrites what the user saved under its id.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/records/export_template.h"

namespace ls {

class DatabaseWriter;
class DezavIdazirod;

class ExportTemplateStore {
 public:
  explicit ExportTemplateStore(const DezavIdazirod& database);
  explicit ExportTemplateStore(std::shared_ptr<DatabaseWriter> dbWriter);

  // In one write transaction: inserts the built-in template when no row has its id (marked
  // default only when no other row is), then makes sure exactly one row is marked default: the
  // built-in row when none is, else the first marked row other than the built-in one by name.
  // Changes nothing once that holds. Throws the database's errors.
  void ensureDefaults() const;
  std::optional<ExportTemplate> get(const std::string& id) const;
  // Writes the template as given (a default one clears the other rows' marks) and returns it.
  ExportTemplate upsert(const ExportTemplate& exportTemplate) const;
  // The default first, then by name (byte order).
  std::vector<ExportTemplate> list() const;
  // The template marked default, else the built-in value (not written).
  ExportTemplate defaultTemplate() const;
  // Marks that template alone as default and returns it; an unknown id changes nothing and gives
  // nothing.
  std::optional<ExportTemplate> setDefault(const std::string& id) const;
  // False for an unknown id and for the default template, which stays.
  bool remove(const std::string& id) const;

 private:
  std::shared_ptr<DatabaseWriter> dbWriter_;
};

}  // namespace ls
