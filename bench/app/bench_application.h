#pragma once

class QApplication;

namespace ls::bench {

// The one application object of the app benchmarks, made on first use (offscreen, web engine
// sandbox off). They share a process, so each making its own would make a second one.
QApplication& application();

}  // namespace ls::bench
