import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell
import Tindrel.Notes
import Tindrel.Library
import Tindrel.Reader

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

        LibrarySidebar {
            objectName: "libraryColumn"
            SplitView.minimumWidth: 240
            SplitView.preferredWidth: 300
            SplitView.maximumWidth: 420
            visible: !root.model.isFocusMode
            library: root.model.library
            importRun: root.model.importRun
            onImportRequested: root.model.startInlineChromeImport()
            onImportSkippedRequested: urls => root.model.startExplicitOwnedDomainImports(urls)
            onHighlightLibraryRequested: root.model.showHighlightLibrary = true
            onRecoveryRequested: kind => root.model.performImportRecovery(kind)
            onImportRunDismissed: root.model.dismissImportRun()
        }

        ReaderColumn {
            id: readerColumn
            objectName: "readerColumn"
            SplitView.fillWidth: true
            SplitView.minimumWidth: 420
            model: root.model

            // The focus round over the reader: the spotlight, the ambient line, the banners and
            // its sheets; clicks pass through where it shows nothing.
            Loader {
                id: sanctuaryLayer
                objectName: "sanctuaryLayerLoader"
                anchors.fill: parent
                z: 10
                Component.onCompleted: {
                    if (root.model.sanctuary !== null)
                        sanctuaryLayer.setSource("qrc:/Tindrel/Sanctuary/SanctuaryReaderLayer.qml",
                                                 { controller: root.model.sanctuary })
                }
            }
            Binding {
                target: sanctuaryLayer.item
                when: sanctuaryLayer.item !== null
                property: "bottomInset"
                value: readerColumn.bottomBannersTop
            }
        }
    }

    // The focus round's window events follow the window the reader shows in.
    Item {
        id: sanctuaryWindowProbe
        readonly property var shownIn: sanctuaryWindowProbe.Window.window
        readonly property bool fullScreen: shownIn !== null && shownIn.visibility === Window.FullScreen
        onShownInChanged: root.model.setReaderWindow(sanctuaryWindowProbe.shownIn)
        Component.onCompleted: root.model.setReaderWindow(sanctuaryWindowProbe.shownIn)
    }

    // The desktop's ways in and out of full screen. F11 works both ways (leaving a focus round's
    // full screen ends the round, as leaving it by any means does); Escape leaves only a full
    // screen no round holds, since within a round it keeps its meanings in the reader.
    Shortcut {
        objectName: "fullScreenShortcut"
        sequence: "F11"
        onActivated: root.model.setFullScreen(sanctuaryWindowProbe.shownIn, !sanctuaryWindowProbe.fullScreen)
    }
    Shortcut {
        objectName: "leaveFullScreenShortcut"
        sequence: "Escape"
        enabled: sanctuaryWindowProbe.fullScreen && !root.model.focusRoundRunning
        onActivated: root.model.setFullScreen(sanctuaryWindowProbe.shownIn, false)
    }

    // The Ask-AI drawer (in the reader pane) follows the open article.
    Binding {
        when: root.model.aiPanel !== null
        target: root.model.aiPanel
        property: "articleValue"
        value: root.model.selection.articleId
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

        // A fresh panel over the fresh model of each opening; the model exists while it is open.
        Loader {
            id: libraryPanel
            objectName: "highlightLibraryLoader"
            width: parent.width
            asynchronous: true
            readonly property var library: root.model.notes.library
            onLibraryChanged: {
                if (libraryPanel.library === null)
                    libraryPanel.source = ""
                else
                    libraryPanel.setSource("qrc:/Tindrel/Notes/HighlightLibraryPanel.qml",
                                           { library: libraryPanel.library })
            }
        }
    }

    // The reader's notes drawer, over the reader while an article is open; the reader's notes
    // button and Ctrl+Shift+N open it.
    LSSheet {
        id: notesSheet
        objectName: "notesDrawerSheet"
        anchors.fill: parent
        z: 90
        bare: true
        accessibleName: "笔记 / 摘抄"
        visible: root.model.notes.showDrawer
        onDismissed: root.model.notes.drawer.close()

        // In a low window the drawer gives up height (its editor scrolls) rather than hide its
        // save button below the card's fold.
        NotesDrawer {
            drawerModel: root.model.notes.drawer
            height: notesSheet.maxScrollHeight < 0 ? implicitHeight : Math.min(implicitHeight, notesSheet.maxScrollHeight)
        }
    }

    // The library row menu's "粘贴补全内容", over both columns.
    PasteRepairCard {
        anchors.fill: parent
        z: 90
        pane: root.model.reader
    }

    // A fresh panel for each opening, over the model the root makes for it. A closed one leaves
    // no source: the loader would build it again at the next opening, over the last model, gone.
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
            else
                searchLoader.source = ""
        }
        Connections {
            target: searchLoader.item
            ignoreUnknownSignals: true
            function onDismissed() { root.model.showGlobalSearch = false }
        }
    }

    // Views of other features, hosted by name: each one's flag shows it, and until the feature's
    // view is in the app a short placeholder stands in its place.
    HostedPanel {
        objectName: "settingsHost"
        anchors.fill: parent
        z: 92
        root: root.model
        viewName: "settings"
        title: "设置"
        shown: root.model.showSettings
        onDismissed: root.model.showSettings = false
    }

    HostedPanel {
        objectName: "onboardingHost"
        anchors.fill: parent
        z: 93
        root: root.model
        viewName: "onboarding"
        title: "欢迎使用栖铃"
        buildOverFrames: true
        shown: root.model.showOnboardingOnScreen
        onDismissed: root.model.onboardingClosed()
    }

    HostedPanel {
        objectName: "diagnosticReportHost"
        anchors.fill: parent
        z: 94
        root: root.model
        viewName: "diagnosticReport"
        title: "导出脱敏诊断报告"
        shown: root.model.showBetaFeedback
        onDismissed: root.model.showBetaFeedback = false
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
