/*
 * Adds an AI answer to an article's note, first as a blocking function over the stores, then as a
 * coroutine that runs it on the pool and afterwards schedules the re-export.
 */
#include <QPointer>

#include "app/services/askai/ask_ai_presentation.h"
#include "app/services/app_services.h"
#include "app/services/pool_task.h"
#include "app/services/ai_conversation_operations.h"
#include "app/services/service_graph.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "core/storage/note_store.h"
#include "core/text/text.h"

namespace ls {

Note appendAiAnswerToNote(const ServiceGraph& graph, std::int64_t articleId, std::string_view question,
                          std::string_view answer) {
  const std::string trimmed = text::trimWhitespace(answer);
  if (trimmed.empty()) throw RadovIruzi::badRequest("AI 回答为空，无法存入笔记");
  if (!graph.articles->get(articleId)) throw RadovIruzi::notFound("article " + std::to_string(articleId));
  const std::optional<Note> note = graph.notes->get(articleId);
  // Keeps "no note yet" (nothing) apart from a note whose body is empty.
  const std::optional<std::string> existing = note ? std::optional<std::string>(note->body) : std::nullopt;
  return graph.notes->upsert(articleId, AiAnswerNoteFormatter::appendedBody(existing, question, trimmed));
}

QCoro::Task<Note> AppServices::appendAiAnswerToNote(std::int64_t articleId, QString question, QString answer) {
  // The services may be destroyed while the pool works; the pointer then reads null, the re-export
  // is skipped and the note is still returned.
  QPointer<AppServices> self(this);
  // The lambda owns the converted strings, so the string_views passed on stay valid for the whole
  // call.
  auto pending = runOnPool([graph = graph_, articleId, question = question.toStdString(), answer = answer.toStdString()] {
    return ls::appendAiAnswerToNote(*graph, articleId, question, answer);
  });
  Note note = co_await std::move(pending);
  if (self) self->scheduleReExportIfExported(articleId, std::chrono::seconds(30));
  co_return note;
}

}  // namespace ls
