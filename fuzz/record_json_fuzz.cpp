// Any bytes as the JSON of a stored record (the first byte picks the record) and through the
// shared JSON helpers: reading never throws, and whatever reads writes back to JSON that reads
// as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/records/ai_conversation.h"
#include "core/records/ai_conversation_message.h"
#include "core/records/article.h"
#include "core/records/export_record.h"
#include "core/records/export_template.h"
#include "core/records/highlight.h"
#include "core/records/highlight_library_item.h"
#include "core/records/json_decode.h"
#include "core/records/knowledge_base_entry.h"
#include "core/records/note.h"
#include "core/records/obsidian_export_package.h"
#include "core/records/reading_event.h"
#include "core/records/reading_session.h"

namespace {

// Compares decoded records, not text, because the input may differ from what is written in spacing
// or key order and still be the same record. Nothing here catches, so an exception from decoding
// or writing ends the run as a failure. T must convert to Json and compare with ==.
template <class T>
void roundTrip(std::string_view text) {
  const std::optional<T> once = ls::jsonDecode<T>(text);
  // Text that does not decode as T is an ordinary outcome; only a record that was read has to
  // survive the second trip.
  if (!once) return;
  const ls::Json written = *once;
  const std::optional<T> twice = ls::jsonDecode<T>(ls::dumpCompact(written));
  if (!twice || !(*twice == *once)) std::abort();
}

void jsonHelpers(std::string_view text) {
  const std::optional<ls::Json> value = ls::parseJson(text);
  bool threw = false;
  try {
    (void)ls::parseJsonOrThrow(text);
  } catch (const ls::JsonError&) {
    threw = true;
  }
  // The two parsers must agree: equal flags mean one accepted the text and the other refused it.
  // Valid JSON gives threw false and has_value true, which passes.
  if (threw == value.has_value()) std::abort();
  if (value) {
    if (ls::parseJson(ls::dumpCompact(*value)) != value) std::abort();
    if (ls::parseJson(ls::dumpPretty(*value)) != value) std::abort();
    (void)ls::timestampFromJson(*value);
  }
  if (const auto list = ls::decodeStringList(text)) {
    if (ls::decodeStringList(ls::encodeStringList(*list)) != list) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The picking byte is left out of the text, so a one-byte input tests the empty text.
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Remainders 0 to 12 pick a record and 13 falls to the helpers: byte 27 gives 13, byte 255 gives
  // 3. A new case needs a larger divisor too, or the helpers are no longer reached.
  switch (data[0] % 14) {
    case 0: roundTrip<ls::Article>(text); break;
    case 1: roundTrip<ls::AiConversation>(text); break;
    case 2: roundTrip<ls::AiConversationMessage>(text); break;
    case 3: roundTrip<ls::ExportRecord>(text); break;
    case 4: roundTrip<ls::ExportTemplate>(text); break;
    case 5: roundTrip<ls::Highlight>(text); break;
    case 6: roundTrip<ls::HighlightLibraryItem>(text); break;
    case 7: roundTrip<ls::KnowledgeBaseEntry>(text); break;
    case 8: roundTrip<ls::Note>(text); break;
    case 9: roundTrip<ls::ObsidianExportPackage>(text); break;
    case 10: roundTrip<ls::ReadingEvent>(text); break;
    case 11: roundTrip<ls::ReadingSession>(text); break;
    case 12: roundTrip<std::vector<std::string>>(text); break;
    default: jsonHelpers(text); break;
  }
  return 0;
}
