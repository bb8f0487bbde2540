import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// One tab of the library: its title and, when it holds articles, their count.
AbstractButton {
    id: tabRow

    property string title
    property int count
    property bool selected

    Accessible.name: tabRow.title
    Accessible.description: tabRow.count >= 1 ? tabRow.count + " 篇" : ""
    leftPadding: 10
    rightPadding: 10
    topPadding: 7
    bottomPadding: 7
    background: Rectangle {
        radius: 6
        color: tabRow.selected ? Tokens.lsBgHover : "transparent"
    }
    contentItem: RowLayout {
        spacing: 8
        Text {
            text: tabRow.title
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 14
            font.weight: tabRow.selected ? Font.DemiBold : Font.Normal
            color: tabRow.selected ? Tokens.lsTextPrimary : Tokens.lsTextSecondary
        }
        Item { Layout.fillWidth: true }
        Text {
            visible: tabRow.count >= 1
            leftPadding: 7
            rightPadding: 7
            topPadding: 2
            bottomPadding: 2
            text: tabRow.count
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            color: tabRow.selected ? Tokens.lsTextPrimary : Tokens.lsTextMuted

            Rectangle {
                anchors.fill: parent
                z: -1
                radius: height / 2
                color: tabRow.selected ? Tokens.lsBgSelected : "transparent"
            }
        }
    }
}
