#pragma once

// The application as the program builds it: the services over the user's folders and keyring,
// the application description, the main window with the views it hosts, and the start-up jobs
// once the window shows. The program entry is this and the event loop; the app's tests build the
// same, so that only the outside world differs between them: the folders the environment names,
// the keyring's session and the addresses of outside servers.

#include <filesystem>
#include <memory>
#include <vector>

class QQmlEngine;
class QQuickWindow;
class QTranslator;

namespace ls {

class AppDelegate;
class AppServices;
class DesignTokens;
class LarkspanMain;

class LarkspanApplication {
 public:
  struct Environment {
    // The bundle (<name>.app) the program's resources, Info.plist and helpers come from: empty
    // for the one that holds the running program; a program that lives outside a bundle (a test)
    // names a build's.
    std::filesystem::path bundle;
  };

  // Needs the application object, set up by configureShellApplication.
  explicit LarkspanApplication(Environment environment = {});
  ~LarkspanApplication();
  LarkspanApplication(const LarkspanApplication&) = delete;
  LarkspanApplication& operator=(const LarkspanApplication&) = delete;

  // Whether the user closed the library update's window, which quits before the main window.
  bool quitDuringUpdate() const { return quitDuringUpdate_; }
  // Null when the window could not be loaded (the log says why), or after quitDuringUpdate.
  QQuickWindow* window() const { return window_; }
  LarkspanMain& main() const { return *main_; }
  // Null when the services could not be built; the window explains why.
  AppServices* services() const;
  QQmlEngine& engine() const { return *engine_; }
  DesignTokens& tokens() const { return *tokens_; }

 private:
  std::vector<std::unique_ptr<QTranslator>> qtTranslations_;
  std::unique_ptr<DesignTokens> tokens_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<LarkspanMain> main_;
  std::unique_ptr<QQmlEngine> engine_;
  QQuickWindow* window_ = nullptr;
  bool quitDuringUpdate_ = false;
};

}  // namespace ls
