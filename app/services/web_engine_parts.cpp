/*
 * Finds the web engine library at run time, asks its one entry function for a table of function
 * pointers, and keeps that table for the rest of the process. Three places are tried in turn, and
 * the loader's messages are collected for the fatal error.
 */
#include "app/services/web_engine_parts.h"

#include <dlfcn.h>

#include <QCoreApplication>

#include <string>

#include "core/log/log.h"

namespace ls {
namespace {

constexpr const char* kLibraryName = "libls_webengine.so";
constexpr const char* kEntryName = "ls_web_engine_parts";

using Entry = const WebEngineParts* (*)();

void* openLibrary(std::string& errors) {
  // Already there when the program links it (the tests do).
  if (void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_NOLOAD)) return library;
  // The bundle keeps it in Contents/Frameworks, beside the executable's Contents/MacOS.
  std::error_code error;
  const auto executable = std::filesystem::canonical("/proc/self/exe", error);
  if (!error) {
    // A program at Contents/MacOS/app looks for Contents/Frameworks/libls_webengine.so.
    const auto bundled = executable.parent_path().parent_path() / "Frameworks" / kLibraryName;
    if (void* library = dlopen(bundled.c_str(), RTLD_NOW)) return library;
    // dlerror() describes the latest failure, so it is read before the next dlopen() call.
    errors += dlerror();
    errors += "; ";
  }
  // Else the program's own library path (a build's programs).
  if (void* library = dlopen(kLibraryName, RTLD_NOW)) return library;
  errors += dlerror();
  return nullptr;
}

const WebEngineParts& load() {
  std::string errors;
  void* library = openLibrary(errors);
  auto entry = library ? reinterpret_cast<Entry>(dlsym(library, kEntryName)) : nullptr;
  const WebEngineParts* parts = entry ? entry() : nullptr;
  if (!parts) {
    // The library did open, so messages left from an earlier path no longer explain the failure.
    if (library) errors = std::string(kEntryName) + " is missing";
    logger("webengine").error("the web engine parts could not be loaded: " + errors);
    // qFatal() does not return, which is why parts can be dereferenced below.
    qFatal("the web engine parts could not be loaded: %s", errors.c_str());
  }
  return *parts;
}

}  // namespace

void prepareWebEngineBeforeApplication() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

const WebEngineParts& webEngineParts() {
  // The static runs load() once. The library is not closed, so the reference stays valid.
  static const WebEngineParts& parts = load();
  return parts;
}

}  // namespace ls
