import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The question before a removal for good: what will be lost, "彻底移除" and "取消". It takes the
// focus, so that Escape closes it as 取消 and leaves whatever lies under it open.
Dialog {
    id: dialog

    property string message
    // The buttons' objectNames, which differ between the places that ask.
    property string confirmName: "confirmRemoval"
    property string cancelName: "cancelRemoval"

    signal confirmed()
    signal cancelled()

    // What a screen reader names the dialog; the question is heard as its text.
    title: "彻底移除"
    header: null
    width: Math.min(380, parent ? parent.width - 32 : 380)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 20
    topPadding: 20
    bottomPadding: 16
    onRejected: dialog.cancelled()

    background: Rectangle {
        radius: 12
        color: Tokens.lsBgOverlay
        border.width: 1
        border.color: Tokens.lsBorderDefault
    }

    contentItem: Text {
        text: dialog.message
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Tokens.fontFamily
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Tokens.lsTextPrimary
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 20
        RowLayout {
            id: buttons
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: dialog.confirmName
                text: "彻底移除"
                font.family: Tokens.fontFamily
                palette.buttonText: Tokens.lsDanger
                onClicked: dialog.confirmed()
            }
            Button {
                objectName: dialog.cancelName
                text: "取消"
                font.family: Tokens.fontFamily
                onClicked: dialog.cancelled()
            }
        }
    }
}
