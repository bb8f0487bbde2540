import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The small window of a library update, before the main window: what is happening, why it takes
// a while, and how far it got. Closing it stops the update; nothing is lost.
Window {
    id: window

    required property LibraryUpdateModel update

    objectName: "libraryUpdateWindow"
    title: window.update.windowTitle
    width: 460
    height: body.implicitHeight + 2 * Tokens.spacingL
    minimumWidth: 360
    visible: true
    color: Tokens.lsBgApp

    onClosing: window.update.cancel()

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: Tokens.spacingL
        spacing: Tokens.spacingM

        Text {
            objectName: "libraryUpdateHeadline"
            Layout.fillWidth: true
            text: "正在更新资料库"
            textFormat: Text.PlainText
            font: Tokens.lsHeadline
            color: Tokens.lsTextPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "libraryUpdateExplanation"
            Layout.fillWidth: true
            text: "新版本第一次打开时要整理一遍资料库，文章多时需要几分钟。整理完成后栖铃会自动打开，请不要关闭这个窗口。"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Tokens.lsBody
            color: Tokens.lsTextSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        ProgressBar {
            objectName: "libraryUpdateProgress"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: window.update.fraction
            Accessible.name: "更新进度"
        }
        Text {
            objectName: "libraryUpdateProgressText"
            Layout.fillWidth: true
            text: window.update.progressText
            textFormat: Text.PlainText
            font: Tokens.lsCaption
            color: Tokens.lsTextMuted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
