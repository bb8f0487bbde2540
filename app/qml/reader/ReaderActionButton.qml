import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// One action of the reader's top bar: a small borderless label in its tint, with an optional
// dot for something new.
AbstractButton {
    id: button

    property string label
    property string help
    property color tint: Tokens.lsTextSecondary
    property bool badge: false

    implicitWidth: Math.max(30, button.implicitContentWidth + 12)
    implicitHeight: 30
    hoverEnabled: true
    Accessible.name: button.help
    ToolTip.visible: button.hovered && button.help.length > 0
    ToolTip.text: button.help

    background: Rectangle {
        radius: 6
        color: button.hovered ? Tokens.lsSurfaceHover : "transparent"
    }
    contentItem: Text {
        text: button.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        color: button.tint
    }
    Rectangle {
        visible: button.badge
        width: 6
        height: 6
        radius: 3
        color: Tokens.lsDanger
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: -2
        anchors.topMargin: -2
    }
}
