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
