import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// What the reader shows without an article: an invitation to bring long reads in from the
// browser.
Item {
    id: empty

    signal importRequested()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(360, empty.width - 2 * Tokens.spacingXL)
        spacing: 18

        // A closed book, drawn in thin lines: the installed fonts carry no symbol for it.
        Item {
            objectName: "readerEmptyBook"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 30
            implicitHeight: 38

            Rectangle {
                anchors.fill: parent
                radius: 3
                color: "transparent"
                border.width: 1.5
                border.color: Tokens.lsTextMuted
            }
            Rectangle {
                x: 7
                y: 1
                width: 1.5
                height: parent.height - 2
                color: Tokens.lsTextMuted
            }
            Rectangle {
                x: 7
                y: parent.height - 8
                width: parent.width - 8
                height: 1.5
                color: Tokens.lsTextMuted
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "准备开始深读"
                // A plain text is not in the accessible tree: named as one, a screen reader reads it.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.family: Tokens.fontFamily
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Tokens.lsTextPrimary
            }
            Text {
                Layout.fillWidth: true
                text: "把当前浏览器里的长文收进来。"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                color: Tokens.lsTextMuted
            }
        }
        Button {
            id: importButton
            objectName: "readerImportButton"
            Layout.alignment: Qt.AlignHCenter
            text: "从浏览器导入"
            font.family: Tokens.fontFamily
            font.pixelSize: 14
            padding: 10
            leftPadding: 18
            rightPadding: 18
            onClicked: empty.importRequested()

            contentItem: Row {
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "↓"
                    font: importButton.font
                    color: "#FFFFFF"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: importButton.text
                    textFormat: Text.PlainText
                    font: importButton.font
                    color: "#FFFFFF"
                }
            }
            background: Rectangle {
                radius: Tokens.radiusM
                color: Tokens.lsAccentFill
                opacity: importButton.down ? 0.8 : 1
            }
        }
    }
}
