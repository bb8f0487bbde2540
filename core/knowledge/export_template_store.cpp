/*
 * Stores export templates as rows of export_templates and turns the rows back into values. Every
 * access goes through the shared DatabaseWriter, and each changing method does its checks and its
 * updates inside a single write call. The default mark is a column on the rows, so moving it means
 * clearing it on other rows as well as setting it on one.
 */
#include "core/knowledge/export_template_store.h"

#include <utility>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {
namespace {

// The aliases are the names mapTemplate reads the columns by, so a change to one needs the same
// change in the other.
constexpr std::string_view kColumns =
    "SELECT id, name, frontmatter, body_template AS bodyTemplate,\n"
    "       highlight_template AS highlightTemplate, is_default AS isDefault\n"
    "FROM export_templates";

ExportTemplate mapTemplate(const Row& row) {
  ExportTemplate t;
  t.id = row.get<std::string>("id");
  t.name = row.get<std::string>("name");
  t.frontmatter = row.get<std::string>("frontmatter");
  t.bodyTemplate = row.get<std::string>("bodyTemplate");
  t.highlightTemplate = row.get<std::string>("highlightTemplate");
  t.isDefault = row.get<std::int64_t>("isDefault") != 0;
  return t;
}

std::string sql(std::string_view tail) { return std::string(kColumns) + "\n" + std::string(tail); }

// Runs inside the caller's write call, so clearing the old mark and storing the row belong
// together. Storing a template that is not default clears no other mark and passes none on: if it
// was the marked one, no row is marked afterwards.
void write(Connection& db, const ExportTemplate& t) {
  if (t.isDefault) db.execute("UPDATE export_templates SET is_default = 0 WHERE id != ? AND is_default != 0", {t.id});
  db.execute(
      "INSERT INTO export_templates (id, name, frontmatter, body_template, highlight_template, is_default)\n"
      "VALUES (?, ?, ?, ?, ?, ?)\n"
      "ON CONFLICT(id) DO UPDATE SET\n"
      "    name = excluded.name,\n"
      "    frontmatter = excluded.frontmatter,\n"
      "    body_template = excluded.body_template,\n"
      "    highlight_template = excluded.highlight_template,\n"
      "    is_default = excluded.is_default",
      {t.id, t.name, t.frontmatter, t.bodyTemplate, t.highlightTemplate, t.isDefault ? 1 : 0});
}

}  // namespace

ExportTemplateStore::ExportTemplateStore(const DezavIdazirod& database) : ExportTemplateStore(database.dbWriter()) {}

ExportTemplateStore::ExportTemplateStore(std::shared_ptr<DatabaseWriter> dbWriter) : dbWriter_(std::move(dbWriter)) {}

void ExportTemplateStore::ensureDefaults() const {
  const ExportTemplate builtIn = ExportTemplate::default_();
  dbWriter_->write([&](Connection& db) {
    // The comparison id = ? yields 0 or 1, so ascending order puts the built-in row last. With the
    // built-in row, "Beta" and "Alpha" all marked, the list is Alpha, Beta, built-in, and Alpha
    // keeps the mark below.
    std::vector<std::string> marked = db.fetchColumn<std::string>(
        "SELECT id FROM export_templates WHERE is_default != 0 ORDER BY id = ? ASC, name ASC, id ASC", {builtIn.id});
    if (!db.fetchOne("SELECT 1 FROM export_templates WHERE id = ?", {builtIn.id})) {
      ExportTemplate inserted = builtIn;
      // Replaces whatever the built-in value says, so a mark the user has already set elsewhere
      // survives the insertion.
      inserted.isDefault = marked.empty();
      write(db, inserted);
      // Records the mark just written, so the branch below does not set it a second time.
      if (inserted.isDefault) marked.push_back(inserted.id);
    }
    // Reached with an empty list only when the built-in row already existed and no row was marked.
    if (marked.empty()) {
      db.execute("UPDATE export_templates SET is_default = 1 WHERE id = ?", {builtIn.id});
    } else if (marked.size() > 1) {
      // Earlier versions re-marked the built-in template at every start, beside the user's choice.
      db.execute("UPDATE export_templates SET is_default = 0 WHERE id != ? AND is_default != 0", {marked.front()});
    }
  });
}

std::optional<ExportTemplate> ExportTemplateStore::get(const std::string& id) const {
  std::optional<Row> row = dbWriter_->read([&](Connection& db) { return db.fetchOne(sql("WHERE id = ?"), {id}); });
  if (!row) return std::nullopt;
  return mapTemplate(*row);
}

ExportTemplate ExportTemplateStore::upsert(const ExportTemplate& exportTemplate) const {
  dbWriter_->write([&](Connection& db) { write(db, exportTemplate); });
  return exportTemplate;
}

std::vector<ExportTemplate> ExportTemplateStore::list() const {
  std::vector<Row> rows =
      dbWriter_->read([&](Connection& db) { return db.fetchAll(sql("ORDER BY is_default DESC, name ASC")); });
  std::vector<ExportTemplate> templates;
  for (const Row& row : rows) templates.push_back(mapTemplate(row));
  return templates;
}

ExportTemplate ExportTemplateStore::defaultTemplate() const {
  // The order by name and id keeps the choice steady should several rows carry the mark.
  std::optional<Row> row = dbWriter_->read(
      [&](Connection& db) { return db.fetchOne(sql("WHERE is_default = 1 ORDER BY name ASC, id ASC LIMIT 1")); });
  return row ? mapTemplate(*row) : ExportTemplate::default_();
}

std::optional<ExportTemplate> ExportTemplateStore::setDefault(const std::string& id) const {
  const bool found = dbWriter_->write([&](Connection& db) {
    // Checked before anything is cleared; otherwise an unknown id would take the mark from every
    // row and give it to none.
    if (!db.fetchOne("SELECT 1 FROM export_templates WHERE id = ?", {id})) return false;
    db.execute("UPDATE export_templates SET is_default = 0");
    db.execute("UPDATE export_templates SET is_default = 1 WHERE id = ?", {id});
    return true;
  });
  if (!found) return std::nullopt;
  // Runs after the write has ended, so the caller gets the row as stored, with its mark set.
  return get(id);
}

bool ExportTemplateStore::remove(const std::string& id) const {
  return dbWriter_->write([&](Connection& db) {
    std::optional<std::int64_t> isDefault =
        db.fetchScalar<std::int64_t>("SELECT is_default FROM export_templates WHERE id = ?", {id});
    // The mark is read in the same write call as the deletion, so it cannot change between the
    // check and the delete.
    if (!isDefault || *isDefault != 0) return false;
    db.execute("DELETE FROM export_templates WHERE id = ?", {id});
    return db.changesCount() > 0;
  });
}

}  // namespace ls
