import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// Asks before an export replaces the file of an earlier export of the same package.
Dialog {
    id: dialog

    required property var exporter   // KnowledgeExportModel

    modal: true
    // Fixed: sized by its content, the footer row and the path that changes after each export
    // fed back into the dialog's own width.
    implicitWidth: 400
    visible: dialog.exporter.confirmingOverwrite
    title: "该文章已存在导出文件，是否覆盖？"
    font.family: Tokens.fontFamily
    closePolicy: Popup.NoAutoClose

    Text {
        text: dialog.exporter.existingPath
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        textFormat: Text.PlainText
        wrapMode: Text.WrapAnywhere
        width: 360
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        color: Tokens.lsTextSecondary
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        padding: 12
        spacing: 8
        Button {
            objectName: "overwriteCancel"
            text: "取消"
            font.family: Tokens.fontFamily
            onClicked: dialog.exporter.cancelOverwrite()
        }
        Button {
            objectName: "overwriteConfirm"
            text: "覆盖原文件"
            font.family: Tokens.fontFamily
            palette.buttonText: Tokens.lsDanger
            onClicked: dialog.exporter.confirmOverwrite()
        }
    }
}
