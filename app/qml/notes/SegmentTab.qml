import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// One segment of a two-way switch (the drawer's note / highlights, the library's modes).
TabButton {
    id: segment
    font.family: Tokens.fontFamily
    contentItem: Text {
        text: segment.text
        textFormat: Text.PlainText
        font: segment.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: segment.checked ? Tokens.lsTextPrimary : Tokens.lsTextSecondary
    }
    background: Rectangle {
        implicitHeight: 28
        radius: 6
        color: segment.checked ? Tokens.lsBgOverlay : Tokens.lsBgHover
        border.width: segment.checked ? 1 : 0
        border.color: Tokens.lsBorderDefault
    }
}
