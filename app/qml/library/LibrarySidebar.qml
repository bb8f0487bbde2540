pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The library column: header with the import button, the run banner, the three tabs, search and
// inbox order, the bulk-status banner, the list in its sections (or the empty state), and the
// floating toasts and bulk bar. State and rules live in the list model; this lays them out.
Rectangle {
    id: sidebar

    required property var library     // LibrarySidebarModel
    required property var importRun   // LibraryImportRunModel

    signal importRequested()
    signal importSkippedRequested(var urls)
    signal highlightLibraryRequested()
    signal recoveryRequested(string kind)
    signal importRunDismissed()

    color: Tokens.lsBgDrawer

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 0
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 10
            LibrarySymbol { name: "book"; size: 16; color: Tokens.lsTextPrimary }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: "栖铃"
                font.family: Tokens.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Tokens.lsTextPrimary
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "highlightLibraryButton"
                padding: 6
                ToolTip.visible: hovered
                ToolTip.text: "摘抄库"
                Accessible.name: "摘抄库"
                contentItem: LibrarySymbol { name: "books.vertical"; size: 12; color: Tokens.lsTextSecondary }
                background: Item {}
                onClicked: sidebar.highlightLibraryRequested()
            }
            LibraryImportButton {
                objectName: "libraryImportButton"
                importRun: sidebar.importRun
                onClicked: sidebar.importRequested()
            }
        }

        LibraryBanner {
            Layout.fillWidth: true
            objectName: "importRunBanner"
            visible: sidebar.importRun.bannerText.length > 0
            text: sidebar.importRun.bannerText
            running: sidebar.importRun.bannerRunning
            warning: sidebar.importRun.bannerError
            actionLabel: sidebar.importRun.recoveryLabel
            secondActionLabel: sidebar.importRun.selfOwnedSkippedUrls.length > 0 ? "仍要导入" : ""
            closable: !sidebar.importRun.bannerRunning
            onActionTriggered: sidebar.recoveryRequested(sidebar.importRun.recoveryKind)
            onSecondActionTriggered: sidebar.importSkippedRequested(sidebar.importRun.selfOwnedSkippedUrls)
            onCloseRequested: sidebar.importRunDismissed()
        }

        // The feeds the automatic feed import could not read, said where a run's failures are.
        LibraryBanner {
            Layout.fillWidth: true
            objectName: "feedFailureBanner"
            visible: sidebar.importRun.feedFailureText.length > 0
            text: sidebar.importRun.feedFailureText
            warning: true
            actionLabel: "去设置"
            closable: true
            onActionTriggered: sidebar.recoveryRequested("openFeedSettings")
            onCloseRequested: sidebar.importRun.dismissFeedFailure()
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.bottomMargin: 8
            spacing: 1
            // The titles alone are the model: were the counts in it, each new count would rebuild
            // the rows inside the layout, and the layout could still measure a row just destroyed.
            Repeater {
                model: ["收件箱", "已读完", "已移除"]
                LibraryTabRow {
                    required property string modelData
                    required property int index
                    objectName: "libraryTab_" + modelData
                    Layout.fillWidth: true
                    title: modelData
                    count: index === 0 ? sidebar.library.inboxCount
                                       : index === 1 ? sidebar.library.completedCount
                                                     : sidebar.library.removedCount
                    selected: sidebar.library.tab === modelData
                    onClicked: sidebar.library.tab = modelData
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            spacing: 8
            TextField {
                id: search
                objectName: "librarySearch"
                Layout.fillWidth: true
                placeholderText: "搜索"
                Accessible.name: "搜索文章"
                text: sidebar.library.searchText
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                color: Tokens.lsTextPrimary
                leftPadding: 8
                rightPadding: 8
                topPadding: 6
                bottomPadding: 6
                background: Rectangle {
                    radius: 6
                    color: Tokens.lsBgApp
                    border.width: 1
                    border.color: Tokens.lsBorderSubtle
                }
                onTextEdited: sidebar.library.searchText = text
            }
            AbstractButton {
                id: sortButton
                objectName: "inboxSortMenu"
                visible: sidebar.library.tab === "收件箱"
                implicitWidth: 28
                implicitHeight: 28
                ToolTip.visible: hovered
                ToolTip.text: sidebar.library.sortTooltip
                Accessible.name: sidebar.library.sortTooltip
                contentItem: LibrarySymbol {
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    name: "arrow.up.arrow.down"
                    size: 14
                    color: Tokens.lsTextSecondary
                }
                background: Item {}
                onClicked: sortMenu.popup()
                Menu {
                    id: sortMenu
                    MenuItem {
                        objectName: "timeOrderMenuItem"
                        text: (sidebar.library.recommendationSortEnabled ? "" : "✓ ") + "时间"
                        onTriggered: sidebar.library.chooseTimeOrder()
                    }
                    MenuItem {
                        objectName: "recommendationOrderMenuItem"
                        text: (sidebar.library.recommendationSortEnabled ? "✓ " : "") + "推荐度"
                        onTriggered: sidebar.library.chooseRecommendationOrder()
                    }
                }
            }
        }

        LibraryBanner {
            Layout.fillWidth: true
            objectName: "bulkStatusBanner"
            visible: sidebar.library.bulkStatus.message !== undefined
            text: sidebar.library.bulkStatus.message ?? ""
            warning: sidebar.library.bulkStatus.isWarning ?? false
            closable: true
            onCloseRequested: sidebar.library.dismissBulkStatus()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Each section's title is drawn by its first row: the list view would make separate
            // section headings in a context of their own, which this file's bound components refuse.
            // One stop of the Tab key: the arrows move the open row (the window's key monitor
            // takes them), Space checks it, the menu key opens its menu, and the keyboard's ring
            // goes round it.
            Control {
                id: listStop
                objectName: "libraryListStop"
                anchors.fill: parent
                visible: !sidebar.library.listEmpty
                padding: 0
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.List
                Accessible.name: "文章列表"
                property var openRow: null
                readonly property var focusRingItem: listStop.openRow !== null && listStop.openRow.visible
                                                      ? listStop.openRow : listStop
                Keys.onSpacePressed: {
                    if (listStop.openRow !== null)
                        sidebar.library.clickCheckbox(listStop.openRow.articleId, 0)
                }
                Keys.onMenuPressed: {
                    if (listStop.openRow !== null)
                        contextMenu.openFor(listStop.openRow.articleId, listStop.openRow)
                }

                contentItem: list

                ListView {
                    id: list
                    objectName: "libraryList"
                    clip: true
                    model: sidebar.library
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: LibraryArticleRow {
                        id: articleRow
                        width: ListView.view.width
                        library: sidebar.library
                        anySelected: sidebar.library.selectedCount > 0
                        onContextMenuRequested: (id, x, y) => contextMenu.openFor(id)
                        // The view only culls a row it keeps for reuse, which the accessible tree
                        // still offered as a row of the list: hidden until it is used again.
                        ListView.onPooled: articleRow.visible = false
                        ListView.onReused: articleRow.visible = true
                        onIsOpenChanged: articleRow.noteOpen()
                        Component.onCompleted: articleRow.noteOpen()
                        function noteOpen() {
                            if (articleRow.isOpen)
                                listStop.openRow = articleRow
                            else if (listStop.openRow === articleRow)
                                listStop.openRow = null
                        }
                    }
                    // The footer is made in a context of its own too: a component of another file.
                    footer: Qt.createComponent("LibraryListFooter.qml")
                }
            }

            LibraryEmptyState {
                objectName: "libraryEmptyState"
                anchors.fill: parent
                visible: sidebar.library.listEmpty && !sidebar.library.loading
                content: sidebar.library.emptyState
                onActionTriggered: sidebar.library.clearSearchOrImport()
            }

            // The first read of the library: a quiet line where the rows will be, so that
            // neither an empty library nor a jump shows meanwhile.
            Text {
                objectName: "libraryLoading"
                anchors.horizontalCenter: parent.horizontalCenter
                y: Tokens.spacingXL * 2
                visible: sidebar.library.listEmpty && sidebar.library.loading
                text: "正在载入资料库…"
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                color: Tokens.lsTextMuted
            }
        }
    }

    LibraryBottomOverlays {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        library: sidebar.library
    }

    LibraryContextMenu {
        id: contextMenu
        library: sidebar.library
    }

    Connections {
        target: sidebar.library
        function onImportRequested() { sidebar.importRequested() }
        function onListReplacing() {
            // Moved there first, the view lets go of the rows it shows before it lays out its
            // start, which then takes their delegates again; jumping to an index it has not laid
            // out made new delegates beside the old ones, a whole screen's worth per tab or search.
            list.contentY = list.originY
            list.positionViewAtBeginning()
        }
    }

    RemovalConfirmDialog {
        objectName: "permanentRemovalConfirm"
        anchors.centerIn: parent
        visible: sidebar.library.showPermanentRemovalConfirm
        message: sidebar.library.permanentRemovalTitle
        onConfirmed: sidebar.library.confirmPermanentRemoval()
        onCancelled: sidebar.library.cancelPermanentRemoval()
    }

    // The column's keys (the undo chord, up and down, select all) come through the window's
    // application-wide key monitor (library_key_monitor.h), whichever control has the focus.
}
