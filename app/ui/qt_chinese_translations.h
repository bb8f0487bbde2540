#pragma once

// Qt's own words (its file dialogs' labels and buttons, its standard buttons and menus) in the
// interface's language rather than in English: Qt's Simplified Chinese catalogue, and the two
// labels of Qt Quick's own file dialog that the catalogue lacks, installed on the application for
// as long as the returned translators live.

#include <memory>
#include <vector>

#include <QTranslator>

namespace ls {

// Without Qt's catalogue installed, only the file dialog's two labels.
std::vector<std::unique_ptr<QTranslator>> installQtChineseTranslations();

}  // namespace ls
