import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// A labelled continuous slider with its value on the right in a fixed-width monospaced box.
RowLayout {
    id: row

    required property string label
    required property real value
    required property real from
    required property real to
    required property string valueText

    signal moved(real value)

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
    Slider {
        objectName: "slider_" + row.label
        Accessible.name: row.label
        Accessible.description: row.valueText
        Layout.fillWidth: true
        from: row.from
        to: row.to
        value: row.value
        onMoved: row.moved(value)
    }
    Text {
        Accessible.ignored: true
        text: row.valueText
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignRight
        font.family: "monospace"
        font.pixelSize: 11
        color: Tokens.lsTextSecondary
        Layout.preferredWidth: 44
    }
}
