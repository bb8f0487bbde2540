pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// A small borderless text button of a toolbar, with a hover fill.
AbstractButton {
    id: button

    implicitHeight: 28
    implicitWidth: implicitContentWidth + 2 * Tokens.spacingM
    hoverEnabled: true
    Accessible.name: button.text

    background: Rectangle {
        radius: Tokens.radiusS
        color: button.down ? Tokens.lsBgSelected : button.hovered || button.visualFocus ? Tokens.lsSurfaceHover
                                                                                          : "transparent"
        border.width: button.visualFocus ? 1 : 0
        border.color: Tokens.lsAccentBorder
        Behavior on color {
            ColorAnimation { duration: Tokens.lsFast }
        }
    }

    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Tokens.fontFamily
        font.pixelSize: Tokens.lsBody.pixelSize
        color: Tokens.lsTextSecondary
    }
}
