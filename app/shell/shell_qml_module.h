#pragma once

// Makes the Tindrel.Shell QML module importable in an engine: registers its C++ types and adds
// the resource import path its compiled files live under. Call before loading any of its views.

class QQmlEngine;

namespace ls {

void registerShellQmlModule(QQmlEngine& engine);

}  // namespace ls
