pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// A confirmation over the whole form: title, message, the actions and "取消". Its owner shows
// and hides it; the dialog only reports what was chosen.
Item {
    id: dialog

    property string title
    property string message
    // { text, destructive, disabled, name } per action, in order.
    property var actions: []

    signal actionChosen(int index)
    signal dismissed()

    anchors.fill: parent
    z: 50

    Rectangle {
        anchors.fill: parent
        color: Tokens.lsBgScrim
        MouseArea { anchors.fill: parent }
    }
    // The form it covers takes no keys meanwhile: Tab walks the dialog's own buttons.
    SheetFocusKeeper {
        sheet: dialog
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 380)
        height: content.implicitHeight + 40
        radius: 12
        color: Tokens.lsBgOverlay
        border.width: 1
        border.color: Tokens.lsBorderDefault
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 20
            spacing: 10

            Text {
                Layout.fillWidth: true
                text: dialog.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Tokens.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Tokens.lsTextPrimary
            }
            SettingsCaption {
                text: dialog.message
                color: Tokens.lsTextSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Repeater {
                model: dialog.actions.length
                Button {
                    required property int index
                    readonly property var entry: dialog.actions[index]
                    objectName: entry.name !== undefined ? entry.name : "dialogAction" + index
                    Layout.fillWidth: true
                    text: entry.text
                    enabled: !(entry.disabled === true)
                    font.family: Tokens.fontFamily
                    palette.active.buttonText: entry.destructive ? Tokens.lsDanger : Tokens.lsTextPrimary
                    palette.inactive.buttonText: entry.destructive ? Tokens.lsDanger : Tokens.lsTextPrimary
                    palette.disabled.buttonText: Tokens.lsTextMuted
                    onClicked: dialog.actionChosen(index)
                }
            }
            Button {
                objectName: "dialogCancel"
                Layout.fillWidth: true
                text: "取消"
                font.family: Tokens.fontFamily
                onClicked: dialog.dismissed()
            }
        }
    }
}
