// main() of the journey tests. Each test runs in a process of its own (ctest starts one per test)
// and is a new user's first start: a home folder of its own (HOME and the XDG folders), the
// offscreen platform, and the application object set up as the program sets it up. The keyring is
// the private session the test command starts around the process.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>

#include "app/shell/program_entry.h"
#include "app/services/web_engine_parts.h"
#include "core/net/curl_http_client.h"
#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
  ls::test::TempDir home;
  const auto set = [&home](const char* name, const char* folder) {
    ::setenv(name, (home / folder).c_str(), 1);
  };
  set("HOME", "");
  set("XDG_CONFIG_HOME", ".config");
  set("XDG_DATA_HOME", ".local/share");
  set("XDG_CACHE_HOME", ".cache");
  set("XDG_STATE_HOME", ".local/state");
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // A system whose locale is not Chinese: the interface speaks Chinese all the same.
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // No outside AI configuration of the machine's own reaches a journey.
  for (const char* name : {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_MODEL", "ANTHROPIC_BASE_URL",
                           "GLM_API_KEY", "ZHIPU_API_KEY", "BIGMODEL_API_KEY", "GLM_AUTH_TOKEN", "GLM_MODEL",
                           "ZHIPU_MODEL", "GLM_BASE_URL", "ZHIPU_BASE_URL", "LARKSPAN_AI_CREDENTIALS",
                           "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  // Nor does a journey reach the internet (the rows ask every site for its icon, a reader page for
  // its images): a name on the web's ports without a loopback server of its test resolves to this
  // machine, where the app's own address checks refuse it and nothing answers.
  for (int port : {80, 443}) ls::pinHostAddress("*", port, "127.0.0.1");
  ls::prepareWebEngineBeforeApplication();
  QGuiApplication app(argc, argv);
  ls::configureShellApplication(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
