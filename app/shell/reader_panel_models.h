#pragma once

// The reader's panels that other features draw, built here over the application's services so
// that the reader knows none of their models: the knowledge export card ("沉淀到 Obsidian"), the
// import records, the recently removed list and the reading statistics.

#include "app/reader/reader_pane_model.h"

namespace ls {

class AppServices;

// The services must outlive the pane.
ReaderPaneModel::PanelModels readerPanelModels(AppServices& services);

}  // namespace ls
