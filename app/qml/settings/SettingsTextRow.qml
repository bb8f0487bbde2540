import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// A labelled plain text field.
RowLayout {
    id: row

    required property string label
    required property string value
    signal edited(string text)

    Layout.fillWidth: true
    spacing: 8

    Text {
        // The control beside it is named by it.
        Accessible.ignored: true
        text: row.label
        textFormat: Text.PlainText
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        color: Tokens.lsTextPrimary
        Layout.preferredWidth: 64
    }
    TextField {
        objectName: "textField_" + row.label
        Accessible.name: row.label
        Layout.fillWidth: true
        text: row.value
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        onTextEdited: row.edited(text)
    }
}
