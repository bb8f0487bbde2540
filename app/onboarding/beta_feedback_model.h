#pragma once

// The feedback sheet's state: the diagnostic report made on request, shown, copied to the
// clipboard or saved as a text file by the user. Nothing is sent anywhere.

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/onboarding/beta_diagnostic_report.h"

namespace ls {

class BetaFeedbackModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasReport READ hasReport NOTIFY reportChanged FINAL)
  Q_PROPERTY(QString reportText READ reportText NOTIFY reportChanged FINAL)
  Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged FINAL)
  Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged FINAL)
  Q_PROPERTY(QString replacingPath READ replacingPath NOTIFY replacingPathChanged FINAL)

 public:
  static constexpr const char* proposedFileName = "tindrel-diagnostic.txt";
  using Provider = std::function<QCoro::Task<BetaDiagnosticReport>()>;

  explicit BetaFeedbackModel(Provider provider, QObject* parent = nullptr);

  bool hasReport() const { return report_.has_value(); }
  QString reportText() const;
  QString errorText() const { return errorText_; }
  bool isGenerating() const { return isGenerating_; }
  // The file a save would replace, while the user is asked; empty otherwise.
  QString replacingPath() const { return replacingPath_; }

  // A new report; the current one stays on show until it arrives. Ignored while one is made.
  Q_INVOKABLE void regenerate();
  QCoro::Task<void> regenerateAsync();
  Q_INVOKABLE void copyToClipboard();
  // Writes the report's text (UTF-8, no final line break) to the file the user chose. Where a
  // file is there already, nothing is written until the user answers: replaceFile writes over
  // it, keepFile leaves it as it is.
  Q_INVOKABLE void exportFile(const QUrl& file);
  Q_INVOKABLE void replaceFile();
  Q_INVOKABLE void keepFile();
  Q_INVOKABLE QString proposedName() const { return QString::fromLatin1(proposedFileName); }
  // Where the save dialog opens: the user's documents folder (the home folder where there is
  // none), and the proposed file in it.
  Q_INVOKABLE QUrl proposedFolder() const;
  Q_INVOKABLE QUrl proposedFile() const;

 signals:
  void reportChanged();
  void errorTextChanged();
  void isGeneratingChanged();
  void replacingPathChanged();

 private:
  void setErrorText(QString text);
  void setGenerating(bool generating);
  void setReplacingPath(QString path);
  void write(const QString& path);

  Provider provider_;
  std::optional<BetaDiagnosticReport> report_;
  QString errorText_;
  bool isGenerating_ = false;
  QString replacingPath_;
};

}  // namespace ls
