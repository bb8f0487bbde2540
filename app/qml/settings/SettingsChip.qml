import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// A capsule naming one chosen item, with a small button that takes it away.
Rectangle {
    id: chip

    required property string label
    signal removeClicked()

    implicitWidth: chipRow.implicitWidth + 12
    implicitHeight: chipRow.implicitHeight + 4
    radius: height / 2
    color: Tokens.lsAccentSubtle
    border.width: 1
    border.color: Tokens.lsBorderSubtle

    Row {
        id: chipRow
        anchors.centerIn: parent
        spacing: 3
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            width: Math.min(implicitWidth, 160)
            font.family: Tokens.fontFamily
            font.pixelSize: 10
            color: Tokens.lsTextSecondary
        }
        AbstractButton {
            objectName: "chipRemove"
            Accessible.name: "移除 " + chip.label
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 12
            implicitHeight: 12
            contentItem: Text {
                text: "✕"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 8
                font.bold: true
                color: Tokens.lsTextMuted
            }
            background: Item {}
            onClicked: chip.removeClicked()
        }
    }
}
