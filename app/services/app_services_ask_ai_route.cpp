/*
 * Forwards the route snapshot request to the lazily created Ask AI services.
 */
#include "app/services/askai/ask_ai_route.h"
#include "app/services/askai/ask_ai_services.h"
#include "app/services/app_services.h"

namespace ls {

QCoro::Task<AskAiRouteSnapshot> AppServices::askAiRouteSnapshot() { return askAiServices().askAiRouteSnapshot(); }

}  // namespace ls
