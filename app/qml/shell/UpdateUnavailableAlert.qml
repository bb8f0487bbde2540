pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tindrel.Shell

// "检查更新" with the reason no check is possible; its one button, or any other way of closing
// it, clears the reason.
Dialog {
    id: alert

    property string message
    signal acknowledged()

    anchors.centerIn: T.Overlay.overlay
    // What a screen reader names the dialog; the card shows it itself.
    title: "检查更新"
    header: null
    modal: true
    focus: true
    padding: Tokens.spacingXL
    width: 360
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: alert.acknowledged()

    T.Overlay.modal: Rectangle {
        color: Tokens.lsBgScrim
    }

    background: Rectangle {
        radius: 12
        color: Tokens.lsBgOverlay
        border.color: Tokens.lsBorderElevated
    }

    contentItem: ColumnLayout {
        spacing: Tokens.spacingM

        Text {
            text: "检查更新"
            font: Tokens.lsHeadline
            color: Tokens.lsTextPrimary
        }
        Text {
            objectName: "updateAlertMessage"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            text: alert.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.3
            font.family: Tokens.fontFamily
            font.pixelSize: Tokens.lsBody.pixelSize
            color: Tokens.lsTextSecondary
        }
        Button {
            objectName: "updateAlertOk"
            Layout.alignment: Qt.AlignRight
            text: "好"
            implicitWidth: 72
            focus: true
            onClicked: alert.close()
            contentItem: Text {
                text: "好"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: Tokens.fontFamily
                font.pixelSize: Tokens.lsBody.pixelSize
                color: Tokens.isDark ? Tokens.lsTextPrimary : Tokens.lsBgApp
            }
            background: Rectangle {
                radius: Tokens.radiusS
                color: Tokens.lsAccentFill
            }
        }
    }
}
