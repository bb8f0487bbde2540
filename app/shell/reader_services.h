#pragma once

// The reader pane's services over the service graph.

#include "app/reader/reader_article_load.h"

namespace ls {

struct ServiceGraph;

// The graph must outlive what the services start.
ReaderServices readerServicesOf(const ServiceGraph& graph);

}  // namespace ls
