#include "app/ui/sheet_metrics.h"

#include "app/ui/ls_sheet_layout.h"

namespace ls {

double SheetMetrics::cardWidth(const QString& tier, double containerWidth) const {
  return LSSheetLayout::cardWidth(LSSheetLayout::tierFromName(tier.toStdString()), containerWidth);
}

double SheetMetrics::maxCardHeight(double containerHeight) const {
  return LSSheetLayout::maxCardHeight(containerHeight).value_or(-1.0);
}

}  // namespace ls
