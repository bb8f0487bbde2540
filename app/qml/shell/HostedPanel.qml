import QtQuick
import Tindrel.Shell

// A view of another feature that the window hosts by name (see hosted_views.h): loaded with its
// model while `shown`, as a separate window or over the window's content. Until the feature's
// view is in the app, a sheet card with a short note stands in. The hosted view closes through
// its model, which tells the root; a hosted window closes by hiding itself.
Item {
    id: host

    required property LarkspanRootModel root
    required property string viewName
    property string title
    property bool shown: false
    // Built over a few frames, for a sheet that opens by itself (the nudge after a first
    // completion): it must not hold up the click that brought it. A hosted window is built at once.
    property bool buildOverFrames: false

    signal dismissed()

    property var hosted: ({})
    readonly property bool available: host.hosted.url !== undefined
    // The hosted view when it is a window of its own.
    property Window window: null

    visible: host.shown

    onShownChanged: host.update()
    Component.onCompleted: host.update()

    function update() {
        if (!host.shown) {
            loader.source = ""
            return
        }
        host.hosted = host.root.hostedView(host.viewName)
        if (host.available)
            loader.setSource(host.hosted.url, host.hosted.properties)
    }

    Loader {
        id: loader
        objectName: "hostedLoader"
        anchors.fill: parent
        asynchronous: host.buildOverFrames
        // A view built over frames is in the window before it is complete: hidden until then, so
        // that nothing half-made shows or takes keys (its focus keeper is not yet listening).
        visible: loader.status === Loader.Ready
        onLoaded: {
            host.window = loader.item as Window
            if (host.window)
                host.window.show()
        }
        onItemChanged: if (!loader.item) host.window = null
    }

    Connections {
        target: host.window
        function onVisibleChanged() {
            if (host.window && !host.window.visible && host.shown)
                host.dismissed()
        }
    }

    LSSheet {
        objectName: "hostedPlaceholder"
        anchors.fill: parent
        visible: host.shown && !host.available
        title: host.title
        onDismissed: host.dismissed()

        EmptyState {
            width: parent.width
            height: 180
            headline: host.title
            detail: "这一部分还在准备中。"
        }
    }
}
