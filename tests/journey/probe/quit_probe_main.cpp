// The app as the program starts it, except that it closes its main window once the file named by
// its first argument appears, and says when on standard output ("closing <ns>", the system's
// monotonic clock): the quitting journey and its benchmark close the window of a running app this
// way, as a user would.
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/shell/program_entry.h"
#include "app/ui/main_bundle_info.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file that closes the window>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path trigger = argv[1];
  // The probe lives beside the tests, not in the bundle whose resources it uses.
  ls::useMainBundle(LS_BUNDLE_DIR);
  return ls::runLarkspan(argc, argv, [trigger](QQuickWindow& window, ls::LarkspanMain&) {
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [trigger, poll, &window] {
      if (!std::filesystem::exists(trigger)) return;
      poll->stop();
      const auto now = std::chrono::steady_clock::now().time_since_epoch();
      std::printf("closing %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
      std::fflush(stdout);
      window.close();
    });
    poll->start(10);
  });
}
