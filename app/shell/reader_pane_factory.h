#pragma once

// The reader pane over the window's services: the application's service object gives it its
// stores, exports, browser and repair; a window without one (a preview over a bare database) has
// no reader pane and shows its preview instead.

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace ls {

class AiStreamingController;
class ArticleListSelection;
class ReaderPaneModel;
class ShellServices;

// Null when the services are not the application's.
// `completeSanctuary`, when given, takes the place of completing the running focus round in the
// store directly (a window whose focus flow completes the round itself).
ReaderPaneModel* makeReaderPaneModel(
    ShellServices& services, ArticleListSelection& selection, QObject* parent,
    std::function<bool(std::optional<std::int64_t> readingSessionId)> completeSanctuary = {});

// A finished answer shows the pane's reply toast; the pane consumes the controller's flag at once,
// so the next answer raises it again.
void showAiRepliesInReader(AiStreamingController& streaming, ReaderPaneModel& pane);

}  // namespace ls
