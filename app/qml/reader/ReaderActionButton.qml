import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// One action of the reader's top bar: a small borderless label in its tint, with an optional
// alert dot (an unseen answer) or new-content dot (unseen creatures).
AbstractButton {
    id: button

    property string label
    property string help
    property color tint: Tokens.lsTextSecondary
    property bool badge: false
    property bool fresh: false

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
        textFormat: Text.PlainText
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
    // Pulses once each time it comes into view, grows while hovered.
    Rectangle {
        id: freshDot
        objectName: "newContentBadgeDot"
        property bool pulsing: false
        visible: button.fresh
        width: button.hovered ? 9 : 6
        height: freshDot.width
        radius: freshDot.width / 2
        color: Qt.rgba(0.863, 0.925, 0.698, 1)
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: -2
        anchors.topMargin: -2
        scale: freshDot.pulsing ? 1.5 : 1
        opacity: freshDot.pulsing ? 0.65 : 1
        Behavior on scale { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 500; easing.type: Easing.OutQuad } }
        Behavior on opacity { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 500; easing.type: Easing.OutQuad } }
        Behavior on width { enabled: !Tokens.reduceMotion; NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        function pulse() {
            if (!freshDot.visible) return
            freshDot.pulsing = true
            pulseEnd.restart()
        }
        onVisibleChanged: freshDot.pulse()
        Component.onCompleted: freshDot.pulse()
        Timer {
            id: pulseEnd
            interval: 1600
            onTriggered: freshDot.pulsing = false
        }
    }
}
