import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// The paper capsule that leads back from a sanctuary page.
AbstractButton {
    id: button

    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Accessible.name: button.text

    background: Rectangle {
        radius: height / 2
        color: SanctuaryColors.alpha(SanctuaryColors.paper, 0.72)
        border.color: SanctuaryColors.hairline
        border.width: 1
    }
    contentItem: Text {
        text: "‹ " + button.text
        textFormat: Text.PlainText
        color: SanctuaryColors.alpha(SanctuaryColors.ink, 0.74)
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
