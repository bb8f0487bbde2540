import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The row above the page: the title, the source's host as a link, and the reader's actions.
Item {
    id: bar

    required property ReaderPaneModel pane
    // The window's focus round (a ReaderSanctuaryController); null leaves its entries out.
    property var sanctuary: null
    // Whether the window shows the reader alone (the library hidden).
    property bool focusMode: false

    signal focusModeToggleRequested()
    property real availableWidth: width
    readonly property bool wide: bar.availableWidth > 820
    readonly property real horizontalPadding: isFinite(bar.availableWidth)
        ? Math.max((bar.availableWidth - bar.pane.contentWidth) * 0.5, 24) : 24

    implicitHeight: row.implicitHeight + 24

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: bar.horizontalPadding
        anchors.rightMargin: bar.horizontalPadding
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: bar.wide ? 12 : 8

        // The split view's own switch, at the leading edge of the reader's bar: hides or shows
        // the library column.
        AbstractButton {
            id: focusSwitch
            objectName: "focusModeButton"
            implicitWidth: 30
            implicitHeight: 30
            hoverEnabled: true
            Accessible.name: bar.focusMode ? "显示资料库" : "专注阅读"
            ToolTip.visible: focusSwitch.hovered
            ToolTip.text: focusSwitch.Accessible.name
            background: Rectangle {
                radius: 6
                color: focusSwitch.hovered ? Tokens.lsSurfaceHover : "transparent"
            }
            // A window with its sidebar: the sidebar filled while the library shows.
            contentItem: Item {
                Rectangle {
                    anchors.centerIn: parent
                    width: 16
                    height: 13
                    radius: 2.5
                    color: "transparent"
                    border.width: 1.5
                    border.color: Tokens.lsTextSecondary
                    Rectangle {
                        x: 1.5
                        y: 1.5
                        width: 4.5
                        height: parent.height - 3
                        radius: 1
                        color: bar.focusMode ? "transparent" : Tokens.lsTextSecondary
                        opacity: 0.45
                    }
                    Rectangle {
                        x: 6
                        y: 0
                        width: 1.5
                        height: parent.height
                        color: Tokens.lsTextSecondary
                    }
                }
            }
            onClicked: bar.focusModeToggleRequested()
        }
        // The title takes the room the actions leave; the host gives way to it, cut at its start
        // (the end of a host names the site), its full name read out as before.
        Text {
            objectName: "readerTitle"
            Layout.fillWidth: true
            text: bar.pane.title
            // Read out whole, however the bar cuts it; a plain text is not in the accessible tree.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Tokens.fontFamily
            font.pixelSize: 17
            font.weight: Font.Medium
            color: Tokens.lsTextPrimary
        }
        Text {
            id: source
            objectName: "readerSourceLink"
            visible: bar.pane.sourceLabel.length > 0
            Layout.maximumWidth: Math.max(64, row.width * 0.15)
            text: bar.pane.sourceLabel
            textFormat: Text.PlainText
            elide: Text.ElideLeft
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.underline: sourceArea.containsMouse
            color: bar.wide ? Tokens.lsAccent : Tokens.lsTextSecondary
            ToolTip.visible: sourceArea.containsMouse
            ToolTip.text: "在系统浏览器打开原文"
            Accessible.role: Accessible.Link
            Accessible.name: "原文：" + bar.pane.sourceLabel
            Accessible.description: source.ToolTip.text
            Accessible.onPressAction: bar.pane.openSourceLink()
            // Tab reaches it, as the bar's buttons, and Return or Space follows it; only the
            // keyboard gives it the focus, so the keyboard's ring shows whenever it has it.
            activeFocusOnTab: true
            readonly property bool visualFocus: source.activeFocus
            Keys.onReturnPressed: bar.pane.openSourceLink()
            Keys.onEnterPressed: bar.pane.openSourceLink()
            Keys.onSpacePressed: bar.pane.openSourceLink()

            MouseArea {
                id: sourceArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.pane.openSourceLink()
            }
        }
        ReaderActionButton {
            objectName: "readerAskAiButton"
            label: "问 AI"
            help: "问 AI (Ctrl+Shift+A)"
            tint: bar.pane.aiReplyShowing ? Tokens.lsAccent : Tokens.lsTextSecondary
            badge: bar.pane.aiReplyShowing
            onClicked: bar.pane.askAiAboutSelection()
        }
        ReaderActionButton {
            objectName: "readerNotesButton"
            label: "笔记"
            help: "笔记 / 摘抄"
            onClicked: bar.pane.openCompanion(bar.pane.companionTab, "")
        }
        ReaderActionButton {
            objectName: "readerCompleteButton"
            visible: bar.pane.showsCompleteAction
            label: "✓ 完成"
            help: "完成阅读"
            tint: bar.pane.readerReachedEnd ? Tokens.lsAccent : Tokens.lsTextSecondary
            scale: bar.pane.readerReachedEnd ? 1.1 : 1
            onClicked: bar.pane.complete()
        }
        Loader {
            id: sanctuaryButtons
            objectName: "sanctuaryTopBarButtons"
            visible: sanctuaryButtons.status === Loader.Ready
            Component.onCompleted: {
                if (bar.sanctuary !== null)
                    sanctuaryButtons.setSource("qrc:/Tindrel/Sanctuary/SanctuaryTopBarButtons.qml",
                                               { controller: bar.sanctuary })
            }
        }
        ReaderActionButton {
            id: more
            objectName: "readerOverflowButton"
            label: "⋯"
            help: "更多阅读动作"
            fresh: bar.sanctuary !== null && bar.sanctuary.view.collectionVisible && bar.sanctuary.view.zooHasUnseen
            onClicked: overflow.popup(more, 0, more.height)
        }
    }

    Menu {
        id: overflow
        objectName: "readerOverflowMenu"

        MenuItem {
            objectName: "readerExportMenuItem"
            text: "沉淀到 Obsidian"
            onTriggered: bar.pane.openKnowledgeBaseExport()
        }
        MenuSeparator {}
        MenuItem {
            objectName: "readerRecentlyRemovedMenuItem"
            text: "最近移除"
            onTriggered: bar.pane.showRecentlyRemoved = true
        }
        MenuItem {
            objectName: "readerReadingStatsMenuItem"
            text: "阅读统计"
            onTriggered: bar.pane.showReadingStats = true
        }
        MenuItem {
            objectName: "readerImportRecordsMenuItem"
            text: "导入记录"
            onTriggered: bar.pane.showImportDiagnostics = true
        }
        MenuItem {
            objectName: "readerZooMenuItem"
            visible: bar.sanctuary !== null && bar.sanctuary.view.collectionVisible
            height: visible ? implicitHeight : 0
            text: bar.sanctuary !== null ? bar.sanctuary.view.zooMenuLabel : ""
            Accessible.name: bar.sanctuary !== null ? bar.sanctuary.view.zooAccessibilityLabel : ""
            onTriggered: bar.sanctuary.openZoo("")
        }
        MenuItem {
            objectName: "readerSettingsMenuItem"
            text: "设置"
            onTriggered: bar.pane.settingsRequested()
        }
    }

    Shortcut {
        sequence: "Ctrl+Shift+E"
        onActivated: bar.pane.openKnowledgeBaseExport()
    }

    Shortcut {
        sequence: "Ctrl+Shift+A"
        onActivated: bar.pane.askAiAboutSelection()
    }

    // As the notes button: the drawer on the tab it was left on.
    Shortcut {
        sequence: "Ctrl+Shift+N"
        onActivated: bar.pane.openCompanion(bar.pane.companionTab, "")
    }
}
