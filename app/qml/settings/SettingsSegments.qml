pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// A labelled segmented picker: one checkable button per option; a value that is none of the
// options selects no segment.
RowLayout {
    id: segments

    required property string label
    required property var options     // list of texts shown
    required property var values      // the value each option stores
    required property var current

    signal chosen(var value)

    Layout.fillWidth: true
    spacing: 8

    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: segments.label
        textFormat: Text.PlainText
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        color: Tokens.lsTextPrimary
        Layout.preferredWidth: 64
    }
    Row {
        spacing: 0
        Repeater {
            model: segments.options.length
            Button {
                required property int index
                objectName: "segment_" + segments.options[index]
                text: segments.options[index]
                checkable: true
                checked: segments.values[index] === segments.current
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                palette.button: Tokens.lsBgApp
                palette.buttonText: Tokens.lsTextPrimary
                // The basic style draws a checked button in these two.
                palette.dark: Tokens.lsAccent
                palette.brightText: Tokens.lsBgApp
                onClicked: segments.chosen(segments.values[index])
            }
        }
    }
    Item { Layout.fillWidth: true }
}
