import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// A capsule button of the sanctuary's palette: filled ink for the main action, outlined otherwise.
AbstractButton {
    id: button

    property bool filled: false
    property string help

    leftPadding: 26
    rightPadding: 26
    topPadding: 10
    bottomPadding: 10
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    hoverEnabled: true
    ToolTip.visible: button.hovered && button.help.length > 0
    ToolTip.text: button.help
    ToolTip.delay: 600
    Accessible.name: button.text

    background: Rectangle {
        radius: height / 2
        color: button.filled ? SanctuaryColors.ink : "transparent"
        border.color: button.filled ? "transparent" : SanctuaryColors.alpha(SanctuaryColors.ink, 0.22)
        border.width: 1
        opacity: button.down ? 0.85 : 1
    }
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.filled ? SanctuaryColors.claimText : SanctuaryColors.ink
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        font.weight: button.filled ? Font.DemiBold : Font.Medium
        font.letterSpacing: button.filled ? 2.1 : 0.6
    }
}
