pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// A drop-down menu of the menu bar, drawn with the design tokens.
Menu {
    id: menu

    font.family: Tokens.fontFamily
    font.pixelSize: Tokens.lsBody.pixelSize
    padding: Tokens.spacingXS

    background: Rectangle {
        implicitWidth: 220
        color: Tokens.lsBgOverlay
        border.color: Tokens.lsBorderElevated
        radius: Tokens.radiusM
    }

    delegate: MenuItem {
        id: menuItem
        implicitHeight: 28
        contentItem: Text {
            leftPadding: Tokens.spacingS
            text: menuItem.text
            textFormat: Text.PlainText
            font: menuItem.font
            color: menuItem.enabled ? Tokens.lsTextPrimary : Tokens.lsTextMuted
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: Tokens.radiusS
            color: menuItem.highlighted && menuItem.enabled ? Tokens.lsBgHover : "transparent"
        }
    }
}
