/*
 * Holds the shared selection and announces its changes through Qt signals. Each setter compares,
 * stores and then emits, so a directly connected handler already reads the new value, and writing
 * the same value back ends there instead of looping. The QVariant accessors translate between the
 * optionals and QML's null, and go through the same setters.
 */
#include "app/ui/article_list_selection.h"

namespace ls {

ArticleListSelection::ArticleListSelection(QObject* parent) : QObject(parent) {}

void ArticleListSelection::setArticleId(std::optional<qint64> id) {
  if (id == articleId_) return;
  articleId_ = id;
  emit articleIdChanged();
}

void ArticleListSelection::setJumpExcerpt(std::optional<QString> excerpt) {
  if (excerpt == jumpExcerpt_) return;
  jumpExcerpt_ = std::move(excerpt);
  emit jumpExcerptChanged();
}

void ArticleListSelection::setJumpRequestId(qint64 value) {
  if (value == jumpRequestId_) return;
  jumpRequestId_ = value;
  emit jumpRequestIdChanged();
}

void ArticleListSelection::setRefresh(bool value) {
  if (value == refresh_) return;
  refresh_ = value;
  emit refreshChanged();
}

void ArticleListSelection::setReaderReload(bool value) {
  if (value == readerReload_) return;
  readerReload_ = value;
  emit readerReloadChanged();
}

void ArticleListSelection::setRequestedSidebarTab(std::optional<LibrarySidebarTab> tab) {
  if (tab == requestedSidebarTab_) return;
  requestedSidebarTab_ = tab;
  emit requestedSidebarTabChanged();
}

// The id and the excerpt are stored before the counter rises, so a handler of jumpRequestIdChanged
// finds both in place. The counter is what makes a second jump to the same excerpt noticeable, as
// the first two setters then stay silent.
void ArticleListSelection::requestJump(qint64 articleId, const QString& excerpt, bool toggleRefreshToo) {
  setArticleId(articleId);
  setJumpExcerpt(excerpt);
  setJumpRequestId(jumpRequestId_ + 1);
  if (toggleRefreshToo) toggleRefresh();
}

QVariant ArticleListSelection::articleIdValue() const {
  return articleId_ ? QVariant::fromValue(*articleId_) : QVariant();
}

void ArticleListSelection::setArticleIdValue(const QVariant& value) {
  bool ok = false;
  const qint64 id = value.toLongLong(&ok);
  // Null, undefined and text that is no number all clear the selection; 0 is kept as an id.
  setArticleId(value.isValid() && !value.isNull() && ok ? std::optional<qint64>(id) : std::nullopt);
}

QVariant ArticleListSelection::requestedSidebarTabValue() const {
  if (!requestedSidebarTab_) return QVariant();
  auto raw = LibrarySidebarTabs::rawValue(*requestedSidebarTab_);
  // The length is passed along because a string view need not end in a null character.
  return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

void ArticleListSelection::setRequestedSidebarTabValue(const QVariant& value) {
  if (!value.isValid() || value.isNull()) {
    setRequestedSidebarTab(std::nullopt);
    return;
  }
  setRequestedSidebarTab(LibrarySidebarTabs::fromRaw(value.toString().toStdString()));
}

}  // namespace ls
