#pragma once

// Gives the main window the views it hosts by name in the running app: the settings window, the
// onboarding and the diagnostic report, over the application's services. Call once the main
// window is loaded; without the application's services (a window over a bare database) nothing
// is registered and the window keeps its placeholders.

namespace ls {

class DesignTokens;
class LarkspanMain;

// `tokens` takes the appearance the settings choose.
void installHostedFeatureViews(LarkspanMain& main, DesignTokens* tokens);

}  // namespace ls
