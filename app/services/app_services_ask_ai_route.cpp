#include "app/ai/ask_ai_route.h"
#include "app/ai/service_graph_ask_ai_services.h"
#include "app/services/app_services.h"
#include "app/services/pool_task.h"

namespace ls {

QCoro::Task<AskAiRouteSnapshot> AppServices::askAiRouteSnapshot() {
  auto pending = runOnPool([graph = graph_] { return ServiceGraphAskAiServices(*graph).askAiRouteSnapshot(); });
  co_return co_await std::move(pending);
}

}  // namespace ls
