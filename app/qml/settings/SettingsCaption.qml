import QtQuick
import QtQuick.Layouts
import Tindrel.Shell

// An explanatory line of the form: caption size, muted unless a colour is given, wrapping.
Text {
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    textFormat: Text.PlainText
    Layout.fillWidth: true
    wrapMode: Text.Wrap
    font.family: Tokens.fontFamily
    font.pixelSize: 11
    color: Tokens.lsTextMuted
}
