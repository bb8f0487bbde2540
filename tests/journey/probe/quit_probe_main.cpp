// The app as the program starts it, except that it does what a file tells it, as a user would:
// the quitting journeys and their benchmark drive a running app this way. The file named by the
// first argument is read and removed once it appears; "import" presses 导入, "close" closes the
// main window and says when on standard output ("closing <ns>", the system's monotonic clock).
// With "--feed-pass-at-once" the automatic feed import makes its first pass at start instead of
// after its interval.
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "app/services/app_services.h"
#include "app/shell/app_services_shell.h"
#include "app/shell/larkspan_main.h"
#include "app/shell/larkspan_root_model.h"
#include "app/shell/program_entry.h"
#include "app/ui/main_bundle_info.h"

namespace {

std::string takeCommand(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  std::string command = text.str();
  while (!command.empty() && (command.back() == '\n' || command.back() == ' ')) command.pop_back();
  return command;
}

void say(const char* what) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  std::printf("%s %lld\n", what, static_cast<long long>(std::chrono::nanoseconds(now).count()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file of commands> [--feed-pass-at-once]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path commands = argv[1];
  const bool feedPassAtOnce = argc > 2 && std::strcmp(argv[2], "--feed-pass-at-once") == 0;
  // The probe lives beside the tests, not in the bundle whose resources it uses.
  ls::useMainBundle(LS_BUNDLE_DIR);
  return ls::runLarkspan(argc, argv, [commands, feedPassAtOnce](QQuickWindow& window, ls::LarkspanMain& main) {
    auto* shell = dynamic_cast<ls::AppServicesShell*>(main.services());
    if (feedPassAtOnce && shell) {
      // Before the window's first frame, which schedules the loops: the first wait ends at once,
      // the later ones only at the stop.
      auto first = std::make_shared<bool>(true);
      shell->services().setAutoImportSleep([first](double, std::stop_token stop) {
        if (std::exchange(*first, false)) return;
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait(lock, stop, [] { return false; });
      });
    }
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [commands, poll, &window, &main] {
      if (!std::filesystem::exists(commands)) return;
      const std::string command = takeCommand(commands);
      if (command == "import" && main.root()) {
        say("importing");
        main.root()->startInlineChromeImport();
      } else if (command == "close") {
        poll->stop();
        say("closing");
        window.close();
      }
    });
    poll->start(10);
  });
}
