#pragma once

// The import button and run banner of the library column as observable properties: the root
// passes each new batch state, and the properties notify only when the content changes.

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/library/library_sidebar_import_run_presentation.h"

namespace ls {

class LibraryImportRunModel : public QObject {
  Q_OBJECT
  // "idle", "running", "done" or "failed".
  Q_PROPERTY(QString buttonMode READ buttonMode NOTIFY changed FINAL)
  Q_PROPERTY(double fraction READ fraction NOTIFY changed FINAL)
  Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY changed FINAL)
  Q_PROPERTY(QString digitText READ digitText NOTIFY changed FINAL)
  Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed FINAL)
  Q_PROPERTY(bool bannerError READ bannerError NOTIFY changed FINAL)
  Q_PROPERTY(bool bannerRunning READ bannerRunning NOTIFY changed FINAL)
  Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY changed FINAL)
  Q_PROPERTY(QString hoverHint READ hoverHint NOTIFY changed FINAL)
  // "openBrowser", "openImportSourceSettings", "openDiagnosticReport" or empty; and its label.
  Q_PROPERTY(QString recoveryKind READ recoveryKind NOTIFY changed FINAL)
  Q_PROPERTY(QString recoveryLabel READ recoveryLabel NOTIFY changed FINAL)
  Q_PROPERTY(QStringList selfOwnedSkippedUrls READ selfOwnedSkippedUrls NOTIFY changed FINAL)
  // The feeds the last automatic feed pass could not read; empty once closed.
  Q_PROPERTY(QString feedFailureText READ feedFailureText NOTIFY feedFailureChanged FINAL)

 public:
  explicit LibraryImportRunModel(QObject* parent = nullptr);

  void setState(const ChromeImportRunState& state);
  const LibrarySidebarImportRunContent& content() const { return content_; }

  QString buttonMode() const;
  double fraction() const { return content_.buttonMode.progress.fraction; }
  bool indeterminate() const { return content_.buttonMode.progress.isIndeterminate; }
  QString digitText() const;
  QString bannerText() const;
  bool bannerError() const { return content_.isBannerError; }
  bool bannerRunning() const { return content_.isBannerRunning; }
  QString accessibilityLabel() const { return QString::fromStdString(content_.accessibilityLabel); }
  QString hoverHint() const { return QString::fromStdString(content_.hoverHint); }
  QString recoveryKind() const;
  QString recoveryLabel() const;
  QStringList selfOwnedSkippedUrls() const;
  QString feedFailureText() const { return feedFailureText_; }
  void setFeedFailureText(const QString& text);
  Q_INVOKABLE void dismissFeedFailure() { setFeedFailureText({}); }

 signals:
  void changed();
  void feedFailureChanged();

 private:
  LibrarySidebarImportRunContent content_;
  QString feedFailureText_;
};

}  // namespace ls
