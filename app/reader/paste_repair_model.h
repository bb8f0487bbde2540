#pragma once

// The paste repair form: the user pastes the full body of one article (HTML, Markdown or plain
// text) with its title, and saving replaces the stored body through the services' repair, which
// converts, cleans and assesses it. A failed repair keeps the form open with the user's text and
// shows the error's description.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>

#include "core/records/article.h"

namespace ls {

class PasteRepairModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Opened by the reader for one article")

  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged FINAL)
  Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY htmlChanged FINAL)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
  Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged FINAL)
  Q_PROPERTY(bool canSave READ canSave NOTIFY htmlChanged FINAL)
  Q_PROPERTY(bool saving READ saving NOTIFY savingChanged FINAL)

 public:
  // Replaces the stored body; throws with a user-facing description.
  using Repair = std::function<QCoro::Task<Article>(std::int64_t id, QString title, QString html)>;

  // The title starts as the article's current one.
  PasteRepairModel(const Article& article, Repair repair, QObject* parent = nullptr);

  QString title() const { return title_; }
  void setTitle(const QString& title);
  QString html() const { return html_; }
  void setHtml(const QString& html);
  QString error() const { return error_; }
  bool hasError() const { return !error_.isEmpty(); }
  // Blanks and tabs alone cannot be saved; a line break can.
  bool canSave() const;
  bool saving() const { return saving_; }
  std::int64_t articleId() const { return articleId_; }

  Q_INVOKABLE void save();
  Q_INVOKABLE void cancel();

 signals:
  void titleChanged();
  void htmlChanged();
  void errorChanged();
  void savingChanged();
  void done(const ls::Article& article);
  void cancelled();

 private:
  QCoro::Task<void> runSave();

  std::int64_t articleId_;
  Repair repair_;
  QString title_;
  QString html_;
  QString error_;
  bool saving_ = false;
};

}  // namespace ls
