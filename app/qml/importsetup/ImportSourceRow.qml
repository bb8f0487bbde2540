import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// One capture source in settings: its switch, whether what it depends on is there, a recheck for
// the browser bridge, and a hint where the source is not available on this system.
ColumnLayout {
    id: row

    required property var source   // ImportSourceRowModel

    spacing: 4

    function colorFor(token: string): color {
        switch (token) {
        case "danger": return Tokens.lsDanger
        case "success": return Tokens.lsSuccess
        default: return Tokens.lsTextMuted
        }
    }

    Component.onCompleted: row.source.appear()
    Component.onDestruction: row.source.disappear()
    onVisibleChanged: visible ? row.source.appear() : row.source.disappear()

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Switch {
            objectName: "importSourceSwitch"
            text: row.source.displayName
            font.family: Tokens.fontFamily
            palette.windowText: Tokens.lsTextPrimary
            enabled: row.source.toggleEnabled
            checked: row.source.enabled
            onToggled: row.source.enabled = checked
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "importSourceStatus"
            text: row.source.statusText
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            color: row.colorFor(row.source.statusColorToken)
        }
        Button {
            objectName: "importSourceButton"
            visible: row.source.showsButton
            enabled: row.source.buttonEnabled
            text: row.source.buttonTitle
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            palette.button: Tokens.lsBgElevated
            palette.buttonText: Tokens.lsTextPrimary
            onClicked: row.source.pressButton()
        }
    }
    Label {
        objectName: "importSourceHint"
        Layout.fillWidth: true
        visible: text.length > 0
        text: row.source.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Tokens.fontFamily
        font.pixelSize: 11
        color: Tokens.lsTextMuted
    }
}
