import QtQuick
import QtQuick.Layouts
import Tindrel.Shell

// One titled group of the settings form: the title above a rounded card holding the rows.
ColumnLayout {
    id: group

    property string title
    default property alias rows: body.data

    Layout.fillWidth: true
    spacing: 6

    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: group.title
        textFormat: Text.PlainText
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Tokens.lsTextSecondary
        Layout.leftMargin: 4
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 24
        radius: 8
        color: Tokens.lsBgElevated
        border.width: 1
        border.color: Tokens.lsBorderSubtle

        ColumnLayout {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            spacing: 8
        }
    }
}
