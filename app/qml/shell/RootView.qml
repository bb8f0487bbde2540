import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell
import Tindrel.Notes

// The main window's content: the library column beside the reader column around one shared
// selection, and the panels that belong to the whole window.
Item {
    id: root

    required property LarkspanRootModel model

    Component.onCompleted: root.model.viewAppeared()
    Component.onDestruction: root.model.viewDisappeared()

    SplitView {
        id: split
        anchors.fill: parent
        orientation: Qt.Horizontal

        handle: Rectangle {
            implicitWidth: 1
            color: Tokens.lsBorderSubtle
        }

        LibraryColumn {
            objectName: "libraryColumn"
            SplitView.minimumWidth: 240
            SplitView.preferredWidth: 300
            SplitView.maximumWidth: 420
            visible: !root.model.isFocusMode
            model: root.model
        }

        ReaderColumn {
            objectName: "readerColumn"
            SplitView.fillWidth: true
            SplitView.minimumWidth: 420
            model: root.model
        }
    }

    // Opening the global search from anywhere in the app.
    AppKeyMonitor {
        kind: AppKeyMonitor.GlobalSearch
        enabled: true
        onTriggered: root.model.showGlobalSearch = true
    }

    LSSheet {
        objectName: "highlightLibrarySheet"
        anchors.fill: parent
        z: 90
        visible: root.model.showHighlightLibrary
        title: "摘抄库"
        tier: "wide"
        onDismissed: root.model.showHighlightLibrary = false

        onVisibleChanged: if (visible) root.model.notes.library.reload()

        HighlightLibraryPanel {
            width: parent.width
            library: root.model.notes.library
        }
    }

    // The reader's notes drawer, over the reader while an article is open; the reader's notes
    // action and this shortcut open it.
    Shortcut {
        sequence: "Ctrl+Shift+N"
        onActivated: root.model.notes.openDrawer("笔记")
    }

    LSSheet {
        objectName: "notesDrawerSheet"
        anchors.fill: parent
        z: 90
        bare: true
        visible: root.model.notes.showDrawer
        onDismissed: root.model.notes.drawer.close()

        NotesDrawer {
            drawerModel: root.model.notes.drawer
        }
    }

    // A fresh panel for each opening, over the model the root makes for it.
    Loader {
        id: searchLoader
        objectName: "globalSearchLoader"
        anchors.fill: parent
        z: 91
        active: root.model.showGlobalSearch && root.model.globalSearch !== null
        onActiveChanged: {
            if (searchLoader.active)
                searchLoader.setSource("qrc:/Tindrel/Search/GlobalSearchPanel.qml",
                                       { "search": root.model.globalSearch })
        }
        Connections {
            target: searchLoader.item
            ignoreUnknownSignals: true
            function onDismissed() { root.model.showGlobalSearch = false }
        }
    }

    UpdateUnavailableAlert {
        id: updateAlert
        objectName: "updateUnavailableAlert"
        message: root.model.updateUnavailableReason
        onAcknowledged: root.model.clearUpdateUnavailableReason()
    }

    Connections {
        target: root.model
        function onUpdateUnavailableReasonChanged() {
            if (root.model.hasUpdateUnavailableReason)
                updateAlert.open()
            else
                updateAlert.close()
        }
    }
}
