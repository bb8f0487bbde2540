/*
 * Decides what one scroll report leads to, for the article last given to beginLoad; the caller
 * carries out the returned effects.
 */
#include "app/reader/reader_reading_progress.h"

#include "core/storage/reader_session_event_policy.h"

namespace ls {

void ReaderReadingProgress::beginLoad(std::int64_t articleId, bool startsNewSession) {
  articleId_ = articleId;
  readerReachedEnd_ = false;
  if (startsNewSession) lastProgressEventAt_.reset();
}

// Keeps lastProgressEventAt_, so a later load in the same session still waits out the interval.
void ReaderReadingProgress::clear() {
  articleId_.reset();
  readerReachedEnd_ = false;
}

ReaderReadingProgress::Effects ReaderReadingProgress::onScrollReport(std::int64_t pageArticleId, double fraction,
                                                                     bool hasOpenSession, Timestamp now) {
  Effects effects;
  if (!articleId_ || *articleId_ != pageArticleId) return effects;
  effects.storePosition = true;
  if (hasOpenSession && ReaderSessionEventPolicy::shouldRecordProgress(lastProgressEventAt_, now)) {
    lastProgressEventAt_ = now;
    effects.writeProgressEvent = true;
  }
  // The mark stays set when the reader scrolls back up.
  if (fraction >= kReachedEndFraction) readerReachedEnd_ = true;
  return effects;
}

}  // namespace ls
