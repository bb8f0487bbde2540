import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The blocking card over the whole settings window while data removal holds the cleanup lock:
// progress without buttons, or, after a failure or interruption, only retry and quit.
Item {
    id: card

    required property var section   // DataRemovalSection

    objectName: "complete-data-removal-cleanup-surface"
    z: 60

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.38
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 380)
        height: content.implicitHeight + 48
        radius: 16
        color: Tokens.lsBgOverlay

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 24
            spacing: 16

            RowLayout {
                objectName: "complete-data-removal-progress"
                visible: card.section.cardMode === "progress"
                spacing: 8
                BusyIndicator { implicitWidth: 18; implicitHeight: 18; running: parent.visible }
                SettingsCaption { text: card.section.cardProgressText; color: Tokens.lsTextSecondary }
            }

            ColumnLayout {
                visible: card.section.cardMode === "recovery"
                Layout.fillWidth: true
                spacing: 10
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: "清理尚未完整完成"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Tokens.lsTextPrimary
                }
                SettingsCaption {
                    objectName: "complete-data-removal-error"
                    text: card.section.cardMessage
                    color: Tokens.lsDanger
                }
                SettingsCaption { text: "为避免本机数据重新写入，现在只能重新尝试或退出栖铃。" }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 12
                    Button {
                        objectName: "complete-data-removal-retry-button"
                        enabled: !card.section.isWorking
                        text: "重新尝试"
                        font.family: Tokens.fontFamily
                        onClicked: card.section.retry()
                    }
                    Button {
                        objectName: "complete-data-removal-quit-button"
                        text: "退出栖铃"
                        font.family: Tokens.fontFamily
                        palette.buttonText: Tokens.lsDanger
                        onClicked: card.section.quit()
                    }
                }
            }
        }
    }
}
