pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The reading-statistics panel: the numbers once read, the empty state, or a spinner until the
// numbers are read and laid out.
Rectangle {
    id: panel

    required property var stats   // ReadingStatsModel

    color: Tokens.lsBgOverlay
    readonly property bool contentReady: content.status === Loader.Ready
    implicitHeight: panel.contentReady ? content.implicitHeight + 48 : 240
    Component.onCompleted: panel.stats.load()

    BusyIndicator {
        objectName: "statsSpinner"
        anchors.centerIn: parent
        visible: panel.stats.state === "loading" || (panel.stats.state === "content" && !panel.contentReady)
        running: visible
    }

    ColumnLayout {
        anchors.centerIn: parent
        visible: panel.stats.state === "empty"
        spacing: 8
        LibrarySymbol { Layout.alignment: Qt.AlignHCenter; name: "chart.bar.xaxis"; size: 28; color: Tokens.lsTextMuted }
        Text {
            objectName: "statsEmpty"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.alignment: Qt.AlignHCenter
            text: "还没有阅读记录"
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Tokens.lsTextSecondary
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.alignment: Qt.AlignHCenter
            horizontalAlignment: Text.AlignHCenter
            text: "完成第一篇文章后，这里会显示你的阅读数据。"
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            color: Tokens.lsTextMuted
        }
    }

    // At its own height from the top: a taller host does not stretch the cards. Built over a few
    // frames once the numbers are read: built at once, the cards and the trend held the window up.
    Loader {
        id: content
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 24
        asynchronous: true
        readonly property bool wanted: panel.stats.state === "content"
        function sync() {
            if (!content.wanted)
                content.source = ""
            else if (content.status === Loader.Null)
                content.setSource("ReadingStatsContent.qml", { stats: panel.stats })
        }
        onWantedChanged: content.sync()
        Component.onCompleted: content.sync()
    }
}
