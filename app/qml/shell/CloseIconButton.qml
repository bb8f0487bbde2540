pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// The one close control of panels and sheets: a muted cross whose whole 26 × 26 square takes
// clicks, with the help text as its tooltip.
AbstractButton {
    id: button

    property string help

    implicitWidth: 26
    implicitHeight: 26
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: button.help
    ToolTip.visible: button.hovered && button.help.length > 0
    ToolTip.text: button.help
    ToolTip.delay: 600

    background: Item {}
    contentItem: Item {
        Repeater {
            model: [45, -45]
            Rectangle {
                required property int modelData
                anchors.centerIn: parent
                width: 11
                height: 1.6
                radius: 0.8
                rotation: modelData
                color: Tokens.lsTextMuted
                antialiasing: true
            }
        }
    }
}
