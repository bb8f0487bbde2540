/*
 * Turns the state of a removal controller into texts and flags for a view and passes the view's
 * commands back to it. The getters read the controller on each call, and its stateChanged is sent
 * on as changed, so the view rereads them. What the section holds itself is the confirmation flag,
 * the kind of operation a retry repeats and a flag for an operation still awaited. Preview, purge
 * and retry all pass through start(), which turns a request away while another operation runs;
 * without a controller the getters give idle or empty values.
 */
#include "app/settings/data_removal_section.h"

#include <QVariantMap>

#include <functional>

#include "app/settings/complete_data_removal_driving.h"
#include "import/images/article_image_cache.h"

namespace ls {

namespace {

using Phase = CompleteDataRemovalDriving::Phase;

// The operation outlives neither the section's flags nor the controller: both are guarded.
QCoro::Task<void> runRemovalOperation(QPointer<CompleteDataRemovalDriving> controller, bool purge,
                                      std::function<void()> finished) {
  // Both pointer and callback are taken by value, so they live in the coroutine's frame after
  // start() has returned and dropped the task.
  if (controller) {
    if (purge) {
      co_await controller->purge();
    } else {
      co_await controller->preparePreview();
    }
  }
  // Reached without a controller too, so that the caller's in-flight flag is cleared in that case
  // as well.
  finished();
}

}  // namespace

DataRemovalSection::DataRemovalSection(CompleteDataRemovalDriving* controller, QObject* parent) : QObject(parent) {
  setController(controller);
}

void DataRemovalSection::setController(CompleteDataRemovalDriving* controller) {
  // Drops the old connection first: otherwise a replaced controller would still trigger changed,
  // and setting the same one twice would emit it twice.
  if (controller_) disconnect(controller_, nullptr, this, nullptr);
  controller_ = controller;
  if (controller) connect(controller, &CompleteDataRemovalDriving::stateChanged, this, &DataRemovalSection::changed);
  emit changed();
}

QString DataRemovalSection::phase() const {
  if (!controller_) return QStringLiteral("idle");
  switch (controller_->phase()) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::loading: return QStringLiteral("loading");
    case Phase::ready: return QStringLiteral("ready");
    case Phase::running: return QStringLiteral("running");
    case Phase::succeeded: return QStringLiteral("succeeded");
    case Phase::failed: return QStringLiteral("failed");
  }
  return QStringLiteral("idle");
}

// The own flag covers the moments when the phase alone says too little: after start() but before
// the controller enters loading or running, and after it has left them while the awaited task has
// yet to end.
bool DataRemovalSection::isWorking() const {
  if (actionInFlight_) return true;
  if (!controller_) return false;
  const Phase current = controller_->phase();
  return current == Phase::loading || current == Phase::running;
}

bool DataRemovalSection::isCleanupLocked() const { return controller_ && controller_->isCleanupLocked(); }

void DataRemovalSection::setShowConfirmation(bool show) {
  if (showConfirmation_ == show) return;
  showConfirmation_ = show;
  emit changed();
}

// Borrows the image cache's formatter by filling in nothing but the total, so sizes read the same
// in both places.
QString DataRemovalSection::formatBytes(qint64 bytes) {
  ArticleImageCache::CacheInfo info;
  info.totalBytes = bytes;
  return QString::fromStdString(info.formattedSize());
}

QVariantList DataRemovalSection::inventory() const {
  QVariantList rows;
  // Categories belong to the ready phase; in any other the list is empty, so no rows of an earlier
  // preview stay on show.
  if (!controller_ || controller_->phase() != Phase::ready) return rows;
  for (const auto& category : controller_->categories()) {
    rows.append(QVariantMap{
        {QStringLiteral("id"), QString::fromStdString(category.id)},
        {QStringLiteral("title"), QString::fromStdString(category.title)},
        {QStringLiteral("detail"), QString::fromStdString(category.detail)},
        {QStringLiteral("size"), category.byteCount ? formatBytes(*category.byteCount) : QStringLiteral("大小不可读取")},
    });
  }
  return rows;
}

QString DataRemovalSection::totalText() const {
  if (!controller_) return {};
  return QStringLiteral("将清理 %1 的本机数据").arg(formatBytes(controller_->totalByteCount()));
}

QString DataRemovalSection::failureMessage() const {
  if (!controller_ || controller_->phase() != Phase::failed) return {};
  return QString::fromStdString(controller_->failureMessage());
}

QString DataRemovalSection::progressText() const {
  if (!controller_) return {};
  switch (controller_->phase()) {
    case Phase::loading: return QStringLiteral("正在准备清理清单…");
    case Phase::running: return QStringLiteral("正在清理本机数据，请保持栖铃打开…");
    case Phase::succeeded: return QStringLiteral("本机数据已清理完成，正在退出栖铃…");
    default: return {};
  }
}

// Ready counts as recovery here, not as progress: on the card it stands for a cleanup that was
// interrupted, which is how cardMessage() words it.
QString DataRemovalSection::cardMode() const {
  if (!controller_) return QStringLiteral("progress");
  const Phase current = controller_->phase();
  return current == Phase::ready || current == Phase::failed ? QStringLiteral("recovery") : QStringLiteral("progress");
}

// Unlike progressText(), this has a text for each phase, because loading, idle and the rest fall
// to the default; the card is not left blank while a controller is set.
QString DataRemovalSection::cardProgressText() const {
  if (!controller_) return {};
  switch (controller_->phase()) {
    case Phase::running: return QStringLiteral("正在清理本机数据，请保持栖铃打开…");
    case Phase::succeeded: return QStringLiteral("本机数据已清理完成，正在退出栖铃…");
    default: return QStringLiteral("正在进入安全清理模式…");
  }
}

QString DataRemovalSection::cardMessage() const {
  if (!controller_) return {};
  if (controller_->phase() == Phase::ready)
    return QStringLiteral("清理已中断。为避免本机数据被重新写入，请重新尝试或退出栖铃。");
  return failureMessage();
}

void DataRemovalSection::preparePreview() { start(false); }

void DataRemovalSection::purge() { start(true); }

// Before anything was started the flag is false, so a retry prepares a preview. After a failed
// purge it is true, and the purge runs again without a new confirmation.
void DataRemovalSection::retry() { start(retryRunsPurge_); }

void DataRemovalSection::quit() {
  if (controller_) controller_->quitWithoutWriteback();
}

void DataRemovalSection::start(bool purge) {
  // The flag stops a second start from this section; the phase check below also stops one while
  // the controller is busy for another reason.
  if (!controller_ || actionInFlight_) return;
  const Phase current = controller_->phase();
  if (current == Phase::loading || current == Phase::running) return;
  retryRunsPurge_ = purge;
  // Set before the signal and the call. A slot that reacts to changed by starting something is
  // turned away, and the task begins at once and may finish before the call returns: setting the
  // flag afterwards would then leave it on for good.
  actionInFlight_ = true;
  if (purge) showConfirmation_ = false;
  emit changed();
  // The callback may run after the section was destroyed, so it holds a guarded pointer instead of
  // this.
  QPointer<DataRemovalSection> self(this);
  runRemovalOperation(controller_, purge, [self] {
    if (!self) return;
    self->actionInFlight_ = false;
    emit self->changed();
  });
}

}  // namespace ls
