#include "app/ui/qt_chinese_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include <cstring>

#include "core/log/log.h"

namespace ls {
namespace {

// The labels of Qt Quick's non-native file dialog ("FileDialog" context), which Qt 6.4's
// catalogue does not translate.
class QuickFileDialogLabels final : public QTranslator {
 public:
  QString translate(const char* context, const char* sourceText, const char*, int) const override {
    if (!context || !sourceText || std::strcmp(context, "FileDialog") != 0) return {};
    if (std::strcmp(sourceText, "File name") == 0) return QStringLiteral("文件名");
    if (std::strcmp(sourceText, "Filter") == 0) return QStringLiteral("类型");
    return {};
  }
  bool isEmpty() const override { return false; }
};

}  // namespace

std::vector<std::unique_ptr<QTranslator>> installQtChineseTranslations() {
  std::vector<std::unique_ptr<QTranslator>> installed;
  auto labels = std::make_unique<QuickFileDialogLabels>();
  if (QCoreApplication::installTranslator(labels.get())) installed.push_back(std::move(labels));
  auto catalogue = std::make_unique<QTranslator>();
  // "qt" is the catalogue that pulls in each module's own (qtbase, qtdeclarative, …).
  const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
  if (!catalogue->load(chinese, QStringLiteral("qt"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    logger("shell").info("Qt's Chinese translations are not installed; its own texts stay English");
  } else if (QCoreApplication::installTranslator(catalogue.get())) {
    installed.push_back(std::move(catalogue));
  }
  return installed;
}

}  // namespace ls
