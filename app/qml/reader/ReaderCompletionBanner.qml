pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tindrel.Shell

// After completing an article: "读毕", what the reading came to, and the ways on (the next
// readable article first, then the list).
Rectangle {
    id: banner

    required property ReaderPaneModel pane

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 20
    radius: height / 2
    color: Tokens.lsSuccessBg
    border.width: 1
    border.color: Tokens.lsSuccessBorder

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 10

        Text {
            text: "✓ " + banner.pane.completionMessage
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Tokens.lsTextPrimary
        }
        Text {
            visible: text.length > 0
            text: banner.pane.completionDetail
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            color: Tokens.lsTextSecondary
        }
        Repeater {
            model: banner.pane.completionActions

            ReaderActionButton {
                required property var modelData
                required property int index
                label: modelData.label
                tint: modelData.next ? Tokens.lsAccent : Tokens.lsTextSecondary
                onClicked: banner.pane.chooseCompletionAction(index)
            }
        }
    }
}
