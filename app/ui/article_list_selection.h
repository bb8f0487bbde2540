#pragma once

// The one piece of interface state the library column, the reader column and the window's panels
// share: which article is open, jump requests into it, two change signals and a request to switch
// the sidebar's tab. Every property notifies only when a written value differs; the two signals
// are toggled and the jump counter raised, so they always notify. Main thread only.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/ui/library_sidebar_tab.h"

namespace ls {

class ArticleListSelection : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root window owns the selection")

  // For QML: an article id (a number) or null; a tab's title or null.
  Q_PROPERTY(QVariant articleId READ articleIdValue WRITE setArticleIdValue NOTIFY articleIdChanged FINAL)
  Q_PROPERTY(QString jumpExcerpt READ jumpExcerptText NOTIFY jumpExcerptChanged FINAL)
  Q_PROPERTY(qint64 jumpRequestId READ jumpRequestId NOTIFY jumpRequestIdChanged FINAL)
  Q_PROPERTY(bool refresh READ refresh WRITE setRefresh NOTIFY refreshChanged FINAL)
  Q_PROPERTY(bool readerReload READ readerReload WRITE setReaderReload NOTIFY readerReloadChanged FINAL)
  Q_PROPERTY(QVariant requestedSidebarTab READ requestedSidebarTabValue WRITE setRequestedSidebarTabValue NOTIFY
                 requestedSidebarTabChanged FINAL)

 public:
  explicit ArticleListSelection(QObject* parent = nullptr);

  std::optional<qint64> articleId() const { return articleId_; }
  void setArticleId(std::optional<qint64> id);
  const std::optional<QString>& jumpExcerpt() const { return jumpExcerpt_; }
  void setJumpExcerpt(std::optional<QString> excerpt);
  qint64 jumpRequestId() const { return jumpRequestId_; }
  void setJumpRequestId(qint64 value);
  bool refresh() const { return refresh_; }
  void setRefresh(bool value);
  bool readerReload() const { return readerReload_; }
  void setReaderReload(bool value);
  std::optional<LibrarySidebarTab> requestedSidebarTab() const { return requestedSidebarTab_; }
  void setRequestedSidebarTab(std::optional<LibrarySidebarTab> tab);

  Q_INVOKABLE void toggleRefresh() { setRefresh(!refresh_); }
  Q_INVOKABLE void toggleReaderReload() { setReaderReload(!readerReload_); }
  // Opens an article at an excerpt: id, excerpt, raised counter, then (unless the reader jumps
  // within itself) a toggled refresh.
  void requestJump(qint64 articleId, const QString& excerpt, bool toggleRefreshToo = true);

  QVariant articleIdValue() const;
  void setArticleIdValue(const QVariant& value);
  QString jumpExcerptText() const { return jumpExcerpt_.value_or(QString()); }
  QVariant requestedSidebarTabValue() const;
  void setRequestedSidebarTabValue(const QVariant& value);

 signals:
  void articleIdChanged();
  void jumpExcerptChanged();
  void jumpRequestIdChanged();
  void refreshChanged();
  void readerReloadChanged();
  void requestedSidebarTabChanged();

 private:
  std::optional<qint64> articleId_;
  std::optional<QString> jumpExcerpt_;
  qint64 jumpRequestId_ = 0;
  bool refresh_ = false;
  bool readerReload_ = false;
  std::optional<LibrarySidebarTab> requestedSidebarTab_;
};

}  // namespace ls
