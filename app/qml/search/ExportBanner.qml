pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// One banner row of the export panel: a mark, a text, and up to two plain buttons at the end,
// the folder written to (when the banner names one) and the banner's own action.
Rectangle {
    id: banner

    property string mark: "success"   // "progress", "success" or "failure"
    property string text
    property string action
    property string folder
    property bool successBackground: false
    // The whole text on as many lines as it takes (a path to copy), else one elided line.
    property bool wraps: false
    property int sidePadding: 16
    property int verticalPadding: 6
    signal actionTriggered()
    signal folderTriggered()

    // A button drawn as a link's text, so that Tab and Space reach it as they reach any button.
    component BannerButton: AbstractButton {
        id: button
        signal triggered()
        visible: button.text.length > 0
        focusPolicy: Qt.StrongFocus
        padding: 0
        Accessible.name: button.text
        font.family: Tokens.fontFamily
        font.pixelSize: 11
        font.weight: Font.Medium
        contentItem: Text {
            text: button.text
            textFormat: Text.PlainText
            font: button.font
            color: Tokens.lsAccent
        }
        background: Item {}
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        onClicked: button.triggered()
    }

    implicitHeight: row.implicitHeight + 2 * banner.verticalPadding
    color: banner.successBackground ? Tokens.lsSuccessBg : "transparent"

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: banner.sidePadding
        anchors.rightMargin: banner.sidePadding
        spacing: 6

        BusyIndicator {
            visible: banner.mark === "progress"
            running: visible
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
        }
        SearchSymbol {
            visible: banner.mark !== "progress"
            name: banner.mark === "failure" ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
            size: 11
            color: banner.mark === "failure" ? Tokens.lsImportReview : Tokens.lsSuccess
        }
        Text {
            objectName: banner.objectName + "Text"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            text: banner.text
            textFormat: Text.PlainText
            // A folder's path keeps its last part in sight.
            elide: banner.wraps ? Text.ElideNone : banner.folder.length > 0 ? Text.ElideMiddle : Text.ElideRight
            maximumLineCount: banner.wraps ? 100 : 1
            wrapMode: banner.wraps ? Text.WrapAnywhere : Text.NoWrap
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            font.weight: banner.mark === "success" ? Font.Medium : Font.Normal
            color: banner.mark === "success" ? Tokens.lsTextSecondary : Tokens.lsTextMuted
        }
        BannerButton {
            objectName: banner.objectName + "OpenFolder"
            text: banner.folder.length > 0 ? "打开文件夹" : ""
            onTriggered: banner.folderTriggered()
        }
        BannerButton {
            objectName: banner.objectName + "Action"
            text: banner.action
            onTriggered: banner.actionTriggered()
        }
    }
}
