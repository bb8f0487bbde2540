import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell
import Tindrel.AI
import Tindrel.Sanctuary

// The reader column: the top bar, the translation row of an English article and the page (or
// the empty state), with the selection bubble, the banners, the reply toast and the completion
// banner over it. Its paste repair sheet (PasteRepairCard) is laid over the window by the root.
Rectangle {
    id: reader

    required property ReaderPaneModel pane
    // The window's focus round, for the top bar's entries; may be null.
    property var sanctuary: null
    // The Ask-AI drawer's model: the selection bubble's quick asks go to it. Without it no bubble.
    property var aiPanel: null
    // Whether the window shows the reader alone; its switch sits at the top bar's leading edge.
    property bool focusMode: false
    // The top bar's height while it shows: the body (and the Ask-AI drawer) starts below it.
    readonly property real topBarHeight: topBar.visible ? topBar.height : 0
    // How far above the bottom edge the banners there reach; 0 while none shows.
    readonly property real bottomBannersTop: bottomStack.height > 0 ? bottomStack.height + bottomStack.anchors.bottomMargin : 0

    signal focusModeToggleRequested()

    color: Tokens.lsBgReader

    // The page's web view is made once there is something to show, and stays.
    function ensurePage() {
        if (reader.pane.hasArticle && page.status === Loader.Null) {
            reader.pane.prepareWebPage()
            page.setSource("web/ReaderWebPage.qml", { pane: reader.pane })
        }
    }

    Component.onCompleted: {
        reader.pane.viewAppeared()
        reader.ensurePage()
    }
    Component.onDestruction: reader.pane.viewDisappeared()

    // The library's panels are built anew each time they are shown, over a few frames (their
    // loaders are asynchronous), so that building one never holds the window up.
    function syncPanels() {
        if (!reader.pane.showRecentlyRemoved) {
            removedPanel.source = ""
            removedSheet.removed = null
        } else if (removedPanel.status === Loader.Null) {
            removedSheet.removed = reader.pane.makeRecentlyRemovedModel()
            removedPanel.setSource("qrc:/Tindrel/Library/RecentlyRemovedPanel.qml", { removed: removedSheet.removed })
        }
        if (!reader.pane.showReadingStats)
            statsPanel.source = ""
        else if (statsPanel.status === Loader.Null)
            statsPanel.setSource("qrc:/Tindrel/Library/ReadingStatsPanel.qml",
                                 { stats: reader.pane.readingStatsModel() })
        if (!reader.pane.showImportDiagnostics) {
            importPanel.source = ""
        } else if (importPanel.status === Loader.Null) {
            const diagnostics = reader.pane.makeImportDiagnosticsModel()
            if (diagnostics !== null)
                importPanel.setSource("qrc:/Tindrel/ImportSetup/ImportDiagnosticsView.qml",
                                      { diagnostics: diagnostics })
        }
        if (!reader.pane.showKnowledgeBaseExport) {
            exportPanel.source = ""
        } else if (exportPanel.status === Loader.Null) {
            const exporter = reader.pane.makeKnowledgeExportModel()
            if (exporter !== null)
                exportPanel.setSource("qrc:/Tindrel/Search/KnowledgeExportPanel.qml", { exporter: exporter })
        }
    }

    Connections {
        target: reader.pane
        function onArticleChanged() { reader.ensurePage() }
        function onPanelsChanged() { reader.syncPanels() }
        function onThoughtStored() { selectionBubble.thoughtSaved() }
    }

    // Tells the pane which window it shows in.
    ReaderWindowIdentityReader {
        id: windowProbe
        onReported: reader.pane.setReaderWindow(windowProbe.windowNumber, windowProbe.hostWindow)
    }

    Binding {
        target: reader.pane
        property: "pageDark"
        value: Tokens.readerTheme === "dark"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ReaderEmptyState {
            objectName: "readerEmptyState"
            visible: !reader.pane.hasArticle
            Layout.fillWidth: true
            Layout.fillHeight: true
            onImportRequested: reader.pane.importRequested()
        }

        ReaderTopBar {
            id: topBar
            objectName: "readerTopBar"
            visible: reader.pane.hasArticle
            Layout.fillWidth: true
            pane: reader.pane
            sanctuary: reader.sanctuary
            availableWidth: reader.width
            focusMode: reader.focusMode
            onFocusModeToggleRequested: reader.focusModeToggleRequested()
        }

        Item {
            objectName: "readerTranslationRow"
            visible: reader.pane.hasArticle && reader.pane.showsTranslationRow
            Layout.fillWidth: true
            implicitHeight: translation.implicitHeight + 8

            ReaderTranslationToggle {
                id: translation
                anchors.centerIn: parent
                pane: reader.pane
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Tokens.lsBorderSubtle
            }
        }

        Loader {
            id: page
            objectName: "readerPage"
            visible: reader.pane.hasArticle
            Layout.fillWidth: true
            Layout.fillHeight: true
            opacity: reader.pane.webviewVisible ? 1 : 0
        }
    }

    ReaderBanner {
        objectName: "readerResumeIndicator"
        visible: reader.pane.showResumeIndicator && reader.pane.hasArticle
        anchors.horizontalCenter: parent.horizontalCenter
        y: 60 + 12
        message: "上次读到这里"
        mark: "↧"
    }

    Column {
        id: bottomStack
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 10
        z: 80

        AiSelectionBubble {
            id: selectionBubble
            anchors.horizontalCenter: parent.horizontalCenter
            visible: reader.aiPanel !== null && reader.pane.showsSelectionBubble
            panel: reader.aiPanel
            selectedText: reader.pane.selectedText
            isWritingThought: reader.pane.isWritingThought
            availableWidth: reader.width
            onAskAi: reader.pane.askAiAboutSelection()
            onQuickAsk: label => {
                if (!reader.pane.hasArticle)
                    return
                const text = reader.pane.selectedText
                reader.pane.openAiPanel(text)
                reader.aiPanel.quickAsk(label, text)
            }
            // The reader closes the thought row only once the excerpt is stored (thoughtStored).
            onSaveHighlight: note => reader.pane.saveSelectionAsHighlight(note)
            onDismissed: reader.pane.dismissSelection()
            onWritingThoughtRequested: writing => reader.pane.isWritingThought = writing
        }
        ReaderBanner {
            objectName: "readerSaveFeedback"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: reader.pane.hasSaveFeedback
            message: reader.pane.saveFeedbackMessage
            warning: reader.pane.saveFeedbackIsWarning
            mark: reader.pane.saveFeedbackIsWarning ? "!" : "✓"
        }
        ReaderBanner {
            objectName: "readerJumpFeedback"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: reader.pane.hasJumpFeedback
            message: reader.pane.jumpFeedbackMessage
            warning: reader.pane.jumpFeedbackIsWarning
            mark: reader.pane.jumpFeedbackIsWarning ? "!" : "✓"
        }
        AbstractButton {
            id: toast
            objectName: "readerAiReplyToast"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: reader.pane.aiReplyShowing
            implicitWidth: toast.implicitContentWidth + 24
            implicitHeight: toast.implicitContentHeight + 16
            Accessible.name: "AI 已回复，点击查看"
            onClicked: reader.pane.tapAiReplyToast()
            background: Rectangle {
                radius: height / 2
                color: Tokens.lsAccentFill
            }
            contentItem: Text {
                text: "AI 已回复，点击查看"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: "#FFFFFF"
            }
        }
        CompletionCelebrationBanner {
            objectName: "readerCompletionBanner"
            anchors.horizontalCenter: parent.horizontalCenter
            // Comes in growing from 0.8 and fading in, goes with a fade alone.
            visible: opacity > 0
            opacity: reader.pane.hasCompletion ? 1 : 0
            scale: reader.pane.hasCompletion ? 1 : 0.8
            Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: Tokens.lsNormal } }
            Behavior on scale {
                enabled: !Tokens.reduceMotion && reader.pane.hasCompletion
                NumberAnimation { duration: Tokens.lsNormal; easing.type: Easing.OutBack }
            }
            message: reader.pane.completionMessage
            detail: reader.pane.completionDetail
            systemImage: reader.pane.completionSystemImage
            actions: reader.pane.completionActions
            onActionTriggered: (action, index) => reader.pane.chooseCompletionAction(index)
        }
    }

    // The Ask-AI drawer, laid over the body below the top bar and over its banners; the panels
    // below open over it.
    Loader {
        id: askAiDrawer
        objectName: "askAiDrawerLoader"
        y: reader.topBarHeight
        z: 85
        width: reader.width
        height: Math.max(0, reader.height - askAiDrawer.y)
        Component.onCompleted: {
            if (reader.aiPanel !== null)
                askAiDrawer.setSource("qrc:/Tindrel/AI/AskAiDrawer.qml", { panel: reader.aiPanel })
        }
    }

    // Below the other panels; without an article to export it shows nothing.
    LSSheet {
        id: exportSheet
        objectName: "knowledgeExportSheet"
        anchors.fill: parent
        visible: reader.pane.showKnowledgeBaseExport && exportPanel.status === Loader.Ready
        bare: true
        accessibleName: "沉淀到 Obsidian"
        tier: "wide"
        onDismissed: reader.pane.showKnowledgeBaseExport = false

        // The card scrolls its own form and preview: it is given the room the sheet has.
        Loader {
            id: exportPanel
            objectName: "knowledgeExportLoader"
            width: Math.min(720, exportSheet.width - 48)
            height: Math.max(320, Math.min(640, exportSheet.maxScrollHeight))
        }
        Connections {
            target: exportPanel.item
            ignoreUnknownSignals: true
            function onCancelled() { reader.pane.showKnowledgeBaseExport = false }
        }
    }

    LSSheet {
        id: removedSheet
        objectName: "recentlyRemovedSheet"
        anchors.fill: parent
        visible: reader.pane.showRecentlyRemoved
        title: "最近移除"
        // The panel's model while it shows; until its first read the card follows the panel.
        property var removed: null
        contentSettled: removedSheet.removed !== null && removedSheet.removed.state !== "loading"
        onDismissed: reader.pane.showRecentlyRemoved = false

        // Within the card: a long list scrolls itself, under its toolbar.
        Loader {
            id: removedPanel
            width: parent.width
            height: Math.min(removedPanel.implicitHeight, removedSheet.maxScrollHeight)
            asynchronous: true
        }
        Binding {
            target: removedPanel.item
            property: "heightLimit"
            value: removedSheet.maxScrollHeight
            when: removedPanel.item !== null
        }
    }

    LSSheet {
        objectName: "readingStatsSheet"
        anchors.fill: parent
        visible: reader.pane.showReadingStats
        title: "阅读统计"
        onDismissed: reader.pane.showReadingStats = false

        Loader {
            id: statsPanel
            width: parent.width
            asynchronous: true
        }
    }

    LSSheet {
        id: importSheet
        objectName: "importDiagnosticsSheet"
        anchors.fill: parent
        visible: reader.pane.showImportDiagnostics
        title: "导入记录"
        onDismissed: reader.pane.showImportDiagnostics = false

        // The records scroll inside their own view.
        Loader {
            id: importPanel
            objectName: "importDiagnosticsLoader"
            width: parent.width
            height: Math.max(320, Math.min(620, importSheet.maxScrollHeight))
        }
    }
}
