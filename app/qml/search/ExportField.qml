import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// A one-line text field of the export form, bound to one edited value of the model.
TextField {
    id: field
    property string value
    signal edited(string text)

    text: field.value
    font.family: Tokens.fontFamily
    font.pixelSize: 12
    color: Tokens.lsTextPrimary
    placeholderTextColor: Tokens.lsTextMuted
    background: Rectangle {
        radius: 5
        color: Tokens.lsBgOverlay
        border.color: Tokens.lsBorderSubtle
    }
    onTextEdited: field.edited(field.text)
}
