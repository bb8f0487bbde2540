/*
 * Gives QML the sheet layout's sizing rules and keeps the count of showing sheets, which notifies
 * only on a real change.
 */
#include "app/ui/sheet_metrics.h"

#include "app/ui/ls_sheet_layout.h"

#include <algorithm>

namespace ls {

double SheetMetrics::cardWidth(const QString& tier, double containerWidth) const {
  return LSSheetLayout::cardWidth(LSSheetLayout::tierFromName(tier.toStdString()), containerWidth);
}

double SheetMetrics::maxCardHeight(double containerHeight) const {
  return LSSheetLayout::maxCardHeight(containerHeight).value_or(-1.0);
}

void SheetMetrics::sheetShown(bool shown) {
  // A hide at 0 stays at 0 and returns below without a signal.
  const int count = shown ? shownSheets_ + 1 : std::max(0, shownSheets_ - 1);
  if (count == shownSheets_) return;
  shownSheets_ = count;
  emit shownSheetsChanged();
}

}  // namespace ls
