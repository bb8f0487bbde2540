pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// One banner row of the export panel: a mark, a text, and an optional plain button at the end.
Rectangle {
    id: banner

    property string mark: "success"   // "progress", "success" or "failure"
    property string text
    property string action
    property bool successBackground: false
    property int sidePadding: 16
    property int verticalPadding: 6
    signal actionTriggered()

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
            Layout.fillWidth: true
            text: banner.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            font.weight: banner.mark === "success" ? Font.Medium : Font.Normal
            color: banner.mark === "success" ? Tokens.lsTextSecondary : Tokens.lsTextMuted
        }
        Text {
            visible: banner.action.length > 0
            text: banner.action
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Tokens.lsAccent
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: banner.actionTriggered()
            }
        }
    }
}
