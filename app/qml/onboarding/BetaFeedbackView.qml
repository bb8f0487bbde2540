pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Tindrel.Shell

// The diagnostic report sheet: makes the report when shown, lets the user read, copy or save it.
Rectangle {
    id: view

    required property var model   // BetaFeedbackModel
    signal closeRequested()

    // What the view shows; the empty state while the host has no model for it.
    readonly property var state_: view.model ? view.model
                                             : { hasReport: false, reportText: "", errorText: "", isGenerating: false }

    implicitWidth: 560
    implicitHeight: column.implicitHeight + 40
    color: Tokens.lsBgApp

    // A report is made whenever the sheet shows with a new model.
    Component.onCompleted: if (view.model) view.model.regenerate()
    onModelChanged: if (view.model) view.model.regenerate()

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "脱敏诊断报告"
            font.family: Tokens.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Tokens.lsTextPrimary
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "本报告不含文章内容与完整网址。它只包含 app 与环境状态、域名级导入事件、AI 结果分类和数值计数；不包含标题、正文、URL 路径/参数、Cookie、token、群名、聊天账号路径或用户文件内容。"
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            color: Tokens.lsTextSecondary
        }

        Rectangle {
            objectName: "reportBox"
            Layout.fillWidth: true
            Layout.preferredHeight: view.state_.hasReport ? Math.max(180, Math.min(260, report.implicitHeight + 24)) : 180
            radius: 8
            color: view.state_.hasReport ? Tokens.lsBgDrawer : "transparent"
            border.width: view.state_.hasReport ? 1 : 0
            border.color: Tokens.lsBorderDefault

            ScrollView {
                id: reportScroll
                anchors.fill: parent
                anchors.margins: 12
                visible: view.state_.hasReport
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                TextEdit {
                    id: report
                    objectName: "reportText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: reportScroll.availableWidth
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    text: view.state_.reportText
                    textFormat: TextEdit.PlainText
                    font.family: "DejaVu Sans Mono"
                    font.pixelSize: 12
                    color: Tokens.lsTextPrimary
                }
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                anchors.centerIn: parent
                visible: !view.state_.hasReport
                text: view.state_.isGenerating ? "正在生成…" : "（点击「生成报告」预览）"
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                color: Tokens.lsTextMuted
            }
        }

        Text {
            objectName: "feedbackError"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            visible: view.state_.errorText.length > 0
            text: view.state_.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            color: Tokens.lsDanger
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Button {
                objectName: "generateButton"
                palette.button: Tokens.lsBgElevated
                palette.buttonText: Tokens.lsTextPrimary
                text: "生成报告"
                enabled: !view.state_.isGenerating
                onClicked: view.model.regenerate()
            }
            Button {
                objectName: "copyButton"
                palette.button: Tokens.lsBgElevated
                palette.buttonText: Tokens.lsTextPrimary
                text: "复制到剪贴板"
                enabled: view.state_.hasReport
                onClicked: view.model.copyToClipboard()
            }
            Button {
                objectName: "exportButton"
                palette.button: Tokens.lsBgElevated
                palette.buttonText: Tokens.lsTextPrimary
                text: "导出为文件…"
                enabled: view.state_.hasReport
                onClicked: {
                    // The app's name for the report, in the user's documents folder.
                    saveDialog.currentFolder = view.model.proposedFolder()
                    saveDialog.selectedFile = view.model.proposedFile()
                    saveDialog.open()
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "doneButton"
                text: "完成"
                palette.button: Tokens.lsAccentFill
                palette.buttonText: "white"
                onClicked: view.closeRequested()
            }
        }
    }

    // Asks before a save replaces a file that is there.
    Dialog {
        id: replaceQuestion
        objectName: "reportReplaceQuestion"
        anchors.centerIn: parent
        modal: true
        // With the focus, Escape answers the question and leaves the report's card open.
        focus: true
        implicitWidth: 400
        title: "该文件已存在，是否替换？"
        font.family: Tokens.fontFamily
        closePolicy: Popup.CloseOnEscape
        // However it closes, an unanswered question keeps the file.
        onClosed: if (view.model && view.model.replacingPath.length > 0) view.model.keepFile()

        Connections {
            target: view.model
            function onReplacingPathChanged() {
                if (view.model.replacingPath.length > 0)
                    replaceQuestion.open()
                else
                    replaceQuestion.close()
            }
        }

        Text {
            objectName: "reportReplacePath"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: view.model ? view.model.replacingPath : ""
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
                objectName: "reportReplaceCancel"
                text: "取消"
                font.family: Tokens.fontFamily
                onClicked: view.model.keepFile()
            }
            Button {
                objectName: "reportReplaceConfirm"
                text: "替换"
                font.family: Tokens.fontFamily
                palette.buttonText: Tokens.lsDanger
                onClicked: view.model.replaceFile()
            }
        }
    }

    FileDialog {
        id: saveDialog
        title: "导出脱敏诊断报告"
        fileMode: FileDialog.SaveFile
        acceptLabel: "保存"
        nameFilters: ["纯文本 (*.txt)"]
        onAccepted: view.model.exportFile(saveDialog.selectedFile)
    }
}
