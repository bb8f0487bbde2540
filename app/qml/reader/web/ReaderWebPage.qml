import QtQuick
import QtWebEngine
import Tindrel.Shell
import Tindrel.ReaderWeb

// The article page: a web view on the reader's own profile and schemes, driven by the pane's
// web view host through the surface. Links are never followed here (the host reports clicked
// ones), nothing opens a window, and script dialogs are refused.
WebEngineView {
    id: web

    required property ReaderPaneModel pane

    profile: surface.profile
    webChannel: surface.webChannel
    backgroundColor: surface.backgroundColor
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.pluginsEnabled: false
    settings.focusOnNavigationEnabled: false

    // The page is one stop of the Tab key: the engine would keep Tab inside it for good, so the
    // key leaves it for the control after it (the Ask-AI drawer, then round to the library), and
    // Shift+Tab for the one before.
    Shortcut {
        sequence: "Tab"
        enabled: web.activeFocus
        onActivated: web.leaveByKeyboard(true)
    }
    Shortcut {
        sequences: ["Backtab", "Shift+Tab"]
        enabled: web.activeFocus
        onActivated: web.leaveByKeyboard(false)
    }
    function leaveByKeyboard(forward: bool) {
        const inPage = item => {
            for (let up = item; up !== null; up = up.parent) {
                if (up === web)
                    return true
            }
            return false
        }
        let next = web.Window.activeFocusItem
        for (let step = 0; next !== null && inPage(next) && step < 1000; ++step)
            next = next.nextItemInFocusChain(forward)
        if (next !== null && !inPage(next))
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    ReaderWebViewSurface {
        id: surface
        onLoadRequested: (address) => { web.url = address }
        onScriptRequested: (id, script) => {
            web.runJavaScript(script, function(result) { surface.scriptFinished(id, result) })
        }
    }

    onNavigationRequested: (request) => {
        const linkClicked = request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation
        if (!surface.acceptNavigation(request.url, linkClicked, request.isMainFrame))
            request.action = WebEngineNavigationRequest.IgnoreRequest
    }
    // The article's links ask for a new window; none is made (the host opens a clicked one in
    // the browser).
    onNewWindowRequested: (request) => surface.requestNewWindow(request.requestedUrl, request.userInitiated)
    // The engine's own menu (back, forward, reload, save page, page source, in English) has no
    // place in a page that never navigates.
    onContextMenuRequested: (request) => { request.accepted = true }
    onJavaScriptDialogRequested: (request) => {
        request.accepted = true
        request.dialogReject()
    }
    onLoadingChanged: (info) => {
        if (info.status === WebEngineView.LoadSucceededStatus)
            surface.loadingFinished(true)
        else if (info.status === WebEngineView.LoadFailedStatus)
            surface.loadingFinished(false)
    }
    onWidthChanged: web.pane.setAvailableWidth(web.width)
    Component.onCompleted: {
        web.pane.setAvailableWidth(web.width)
        web.pane.attachSurface(surface)
    }
}
