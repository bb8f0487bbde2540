#pragma once

// The start-up measure (LarkspanScreenshots --startup): fresh processes timed from the moment
// this process starts them to their first frame, an empty Qt Quick window (LarkspanEmptyWindow)
// against the app itself (LarkspanScreenshots --first-frame, the program entry's own start-up)
// over an empty library and over a realistic library (bench/library/realistic_library.h). Every process renders
// offscreen with the software renderer and keeps its files in a temporary home folder.

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace ls {

struct StartupMeasureOptions {
  QString emptyWindowProgram;  // LarkspanEmptyWindow
  QString appProgram;          // a program that runs the app on "--first-frame"
  std::size_t articleCount = 10000;
  int rounds = 7;              // timed runs of each process, after one untimed run each
};

// Milliseconds; the median of the rounds.
struct StartupMeasure {
  double emptyWindowMs = 0;
  double emptyLibraryMs = 0;     // the app over an empty library
  double fullLibraryMs = 0;      // the app over `articleCount` articles
  double fullLibrarySettledMs = 0;  // on to the frame that shows the content and every row
  double fullLibraryLongestStallMs = 0;  // the longest the interface thread was busy in between
  std::vector<std::string> problems;  // a process that failed or printed no time
};

StartupMeasure measureStartup(const StartupMeasureOptions& options);

// The app's side, in the started process: the program entry as the app runs it, printing the
// time of the first frame ("first-frame <ns>") and of the first frame with the library read and
// the content made ("settled <ns>") and the longest the interface thread was busy in between
// ("longest-stall <ns>"), then quitting.
int runAppForStartupMeasure(int argc, char** argv);

}  // namespace ls
