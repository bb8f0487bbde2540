import QtQuick
import QtQuick.Layouts
import Tindrel.Shell

// One bullet ("·") or numbered ("1.") line of an onboarding page.
RowLayout {
    id: item

    property string text
    property int number: 0   // 0: a bullet

    spacing: 8
    Text {
        // Said with the line it marks.
        Accessible.ignored: true
        Layout.alignment: Qt.AlignTop
        text: item.number > 0 ? item.number + "." : "·"
        textFormat: Text.PlainText
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        font.weight: item.number > 0 ? Font.DemiBold : Font.Normal
        color: item.number > 0 ? Tokens.lsTextSecondary : Tokens.lsTextMuted
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: (item.number > 0 ? item.number + ". " : "") + text
        Layout.fillWidth: true
        text: item.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: 1.25
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        color: Tokens.lsTextPrimary
    }
}
