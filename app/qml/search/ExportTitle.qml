import QtQuick
import Tindrel.Shell

// A section title of the export views.
Text {
    property bool muted: false
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    textFormat: Text.PlainText
    font.family: Tokens.fontFamily
    font.pixelSize: 13
    font.weight: Font.DemiBold
    color: muted ? Tokens.lsTextMuted : Tokens.lsTextPrimary
}
