pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// Fills the window when the app cannot start normally: a moved bundle, a blocked move or a
// database that cannot be opened.
Rectangle {
    id: message

    required property LarkspanMain main

    color: Tokens.lsBgApp

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(560, message.width - 2 * Tokens.spacingL)
        spacing: message.main.launchSpacing

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            visible: message.main.launchShowsProgress
            running: visible
        }

        Text {
            objectName: "launchHeadline"
            // The window shows nothing else; a plain text is not in the accessible tree, named as
            // one a screen reader reads it.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.alignment: Qt.AlignHCenter
            text: message.main.launchHeadline
            textFormat: Text.PlainText
            font: Tokens.lsHeadline
            color: Tokens.lsTextPrimary
        }

        TextEdit {
            objectName: "launchText"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            text: message.main.launchText
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: message.main.launchTextSelectable
            wrapMode: TextEdit.Wrap
            horizontalAlignment: message.main.launchTextCentred ? TextEdit.AlignHCenter : TextEdit.AlignLeft
            font: Tokens.lsCaption
            color: Tokens.lsTextSecondary
            selectionColor: Tokens.lsAccentLink
        }
    }
}
