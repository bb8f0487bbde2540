import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The full body of one article, pasted by the user, with its title; saving replaces the stored
// body. A failure is shown here and the text stays.
ColumnLayout {
    id: sheet

    // None while no article is being repaired.
    property PasteRepairModel repair: null

    spacing: 10

    TextField {
        objectName: "pasteRepairTitle"
        Accessible.name: "标题"
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.topMargin: 20
        placeholderText: "标题"
        text: sheet.repair ? sheet.repair.title : ""
        font.family: Tokens.fontFamily
        font.pixelSize: 13
        color: Tokens.lsTextPrimary
        placeholderTextColor: Tokens.lsTextMuted
        background: Rectangle {
            radius: Tokens.radiusS
            color: Tokens.lsBgElevated
            border.width: 1
            border.color: Tokens.lsBorderElevated
        }
        onTextEdited: if (sheet.repair) sheet.repair.title = text
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.leftMargin: 20
        text: "粘贴完整 HTML 正文："
        font: Tokens.lsCaption
        color: Tokens.lsTextMuted
    }
    ScrollView {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.minimumHeight: 200
        Layout.preferredHeight: 240

        FormTextArea {
            objectName: "pasteRepairEditor"
            Accessible.name: "完整 HTML 正文"
            text: sheet.repair ? sheet.repair.html : ""
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            color: Tokens.lsTextPrimary
            onTextChanged: if (sheet.repair) sheet.repair.html = text
            background: Rectangle {
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
            }
        }
    }
    Text {
        objectName: "pasteRepairError"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        visible: sheet.repair !== null && sheet.repair.hasError
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        text: sheet.repair ? sheet.repair.error : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Tokens.lsCaption
        color: Tokens.lsDanger
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.bottomMargin: 20
        spacing: 10

        Item {
            Layout.fillWidth: true
        }
        Button {
            id: cancel
            objectName: "pasteRepairCancel"
            text: "取消"
            implicitHeight: 30
            font.family: Tokens.fontFamily
            onClicked: if (sheet.repair) sheet.repair.cancel()
            contentItem: Text {
                text: cancel.text
                textFormat: Text.PlainText
                font: cancel.font
                color: Tokens.lsTextPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: Tokens.radiusS
                color: cancel.down ? Tokens.lsBgSelected : Tokens.lsSurfaceHover
            }
        }
        Button {
            id: save
            objectName: "pasteRepairSave"
            text: "保存补全内容"
            implicitHeight: 30
            enabled: sheet.repair !== null && sheet.repair.canSave && !sheet.repair.saving
            font.family: Tokens.fontFamily
            onClicked: if (sheet.repair) sheet.repair.save()
            contentItem: Text {
                text: save.text
                textFormat: Text.PlainText
                font: save.font
                color: "#FFFFFF"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: Tokens.radiusS
                color: Tokens.lsAccentFill
                border.width: 1
                border.color: Tokens.lsBorderElevated
                opacity: save.enabled ? 1 : 0.4
            }
        }
    }
}
