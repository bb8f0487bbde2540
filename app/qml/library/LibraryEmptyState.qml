import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// What the list area shows when nothing is listed: symbol, title, message and at most one button.
Item {
    id: empty

    property var content: ({})

    signal actionTriggered()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.max(0, empty.width - 44)
        spacing: 12
        LibrarySymbol {
            Layout.alignment: Qt.AlignHCenter
            visible: !tray.visible
            name: empty.content.systemImage ?? ""
            size: 28
            color: Tokens.lsTextMuted
        }
        TraySymbol {
            id: tray
            objectName: "emptyTraySymbol"
            Layout.alignment: Qt.AlignHCenter
            visible: empty.content.systemImage === "tray"
            size: 28
            color: Tokens.lsTextMuted
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                objectName: "emptyTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: empty.content.title ?? ""
                // A plain text is not in the accessible tree: named as one, a screen reader reads it.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Tokens.lsTextPrimary
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: empty.content.message ?? ""
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                color: Tokens.lsTextMuted
            }
        }
        Button {
            objectName: "emptyAction"
            Layout.alignment: Qt.AlignHCenter
            visible: empty.content.primaryActionLabel !== undefined && empty.content.primaryActionLabel !== null
            text: empty.content.primaryActionLabel ?? ""
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            onClicked: empty.actionTriggered()
        }
    }
}
