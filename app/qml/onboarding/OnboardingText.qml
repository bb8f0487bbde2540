import QtQuick
import Tindrel.Shell

// The onboarding's running text: wraps within its column.
Text {
    property string role: "lead"   // lead, note, aside, small-aside

    Accessible.role: Accessible.StaticText
    Accessible.name: text
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    lineHeight: 1.25
    font.family: Tokens.fontFamily
    font.pixelSize: role === "lead" ? 14 : role === "small-aside" ? 11 : 12
    color: role === "lead" ? Tokens.lsTextPrimary : role === "note" ? Tokens.lsTextSecondary : Tokens.lsTextMuted
}
