#pragma once

// The reader pane over the window's services: the application's service object gives it its
// stores, exports, browser and repair; a window without one (a preview over a bare database) has
// no reader pane and shows its preview instead.

#include <QObject>

namespace ls {

class ArticleListSelection;
class ReaderPaneModel;
class ShellServices;

// Null when the services are not the application's.
ReaderPaneModel* makeReaderPaneModel(ShellServices& services, ArticleListSelection& selection, QObject* parent);

}  // namespace ls
