/*
 * Chooses the main window's content from the migration outcome first and the database state
 * second. Only an outcome of notNeeded looks at hasServices and the init error; a migrated or
 * blocked bundle shows its own message whatever the services' state. Blocked outcomes take their
 * text from migrationBlockedText.
 */
#include "app/ui/launch_content.h"

namespace ls::LaunchContentRules {

// On Linux the bundle is a folder the user put somewhere, not a disk image dragged into
// Applications: the texts name that folder and what to do with the bundle folder there.
std::string migrationBlockedText(const LegacyAppBundleMigrationFailure& failure,
                                 const std::filesystem::path& canonicalBundle) {
  using Kind = LegacyAppBundleMigrationFailure::Kind;
  // Splits the destination for the sentences below: /opt/apps/Example gives the folder /opt/apps
  // and the name Example.
  const std::string folder = canonicalBundle.parent_path().string();
  const std::string name = canonicalBundle.filename().string();
  switch (failure.kind) {
    case Kind::destinationExists:
      return "「" + folder + "」里已经有一份 " + name + "。为避免覆盖，旧版没有被移动。请退出两份 App，保留新版的 " +
             name + " 文件夹，再从它打开栖铃。";
    case Kind::sourceMissing:
      return "旧版 App 已不在预期位置。请退出 App，把新版的 " + name + " 文件夹放进「" + folder + "」，再从它打开栖铃。";
    case Kind::verificationFailed:
      return "改名后的 App 未通过路径核验。请退出 App，检查「" + folder + "」里的 " + name + " 文件夹，再从它打开栖铃。";
    case Kind::moveFailed:
      // The error text of the failed move goes on a line of its own, after the advice.
      return "无法把旧版移动到 " + canonicalBundle.string() + "。请退出 App，确认你能写入「" + folder + "」，或把新版的 " +
             name + " 文件夹放进去后再打开。\n" + failure.moveError;
  }
  return {};
}

LaunchContent content(const LegacyAppBundleMigrationOutcome& outcome, bool hasServices,
                      const std::optional<std::string>& initErrorText, bool migrationRelaunchFailed,
                      const std::filesystem::path& canonicalBundle) {
  using Kind = LegacyAppBundleMigrationOutcome::Kind;
  LaunchContent c;
  switch (outcome.kind) {
    case Kind::notNeeded:
      // With services present the default content, kind normal, goes back untouched, and
      // initErrorText is not looked at.
      if (hasServices) return c;
      c.kind = LaunchContent::Kind::databaseFailure;
      c.headline = "数据库初始化失败";
      c.text = initErrorText.value_or("未知错误");
      c.textSelectable = true;
      c.spacing = 8;
      return c;
    case Kind::migrated: {
      const std::string path = outcome.destination.string();
      c.kind = LaunchContent::Kind::movedBundle;
      c.spacing = 10;
      c.textCentred = true;
      // Both branches name the new path. After a failed relaunch the user has to open it by hand,
      // so the text can be selected; otherwise a progress sign shows while the restart is under
      // way.
      if (migrationRelaunchFailed) {
        c.headline = "栖铃已完成改名";
        c.text = "未能自动重启。请手动打开 " + path + "。";
        c.textSelectable = true;
      } else {
        c.headline = "正在完成栖铃更新…";
        c.text = "已迁移到 " + path + "，正在从新位置重新启动。";
        c.showsProgress = true;
      }
      return c;
    }
    case Kind::blocked:
      c.kind = LaunchContent::Kind::migrationBlocked;
      c.headline = "需要手动完成安装";
      // Without a recorded failure the text is empty and the headline stands alone.
      c.text = outcome.failure ? migrationBlockedText(*outcome.failure, canonicalBundle) : std::string();
      c.spacing = 10;
      c.textCentred = true;
      c.textSelectable = true;
      return c;
  }
  return c;
}

}  // namespace ls::LaunchContentRules
