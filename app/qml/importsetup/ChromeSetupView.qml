pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The browser-extension set-up block: status and explanation, the next step, the developer-mode
// fallback with the Linux steps, and the feedback of the last action. Checks anew when shown.
ColumnLayout {
    id: view

    required property var setup   // ChromeSetupModel
    property bool fallbackExpanded: false
    // Off only where a fixed status is shown (the pictures).
    property bool checksWhenShown: true

    spacing: 8

    function colorFor(token: string): color {
        switch (token) {
        case "danger": return Tokens.lsDanger
        case "warning": return Tokens.lsWarning
        case "success": return Tokens.lsSuccess
        default: return Tokens.lsTextMuted
        }
    }

    component SetupButton: Button {
        font.family: Tokens.fontFamily
        font.pixelSize: 12
        palette.button: Tokens.lsBgElevated
        palette.buttonText: Tokens.lsTextPrimary
        palette.mid: Tokens.lsBorderSubtle
    }

    Component.onCompleted: if (view.checksWhenShown) view.setup.refresh()
    onVisibleChanged: if (visible && view.checksWhenShown) view.setup.refresh()

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Switch {
            objectName: "chromeSourceToggle"
            visible: view.setup.showsSourceToggle
            text: "Chrome"
            font.family: Tokens.fontFamily
            enabled: view.setup.toggleEnabled
            palette.windowText: Tokens.lsTextPrimary
            checked: view.setup.sourceEnabled
            onToggled: view.setup.sourceEnabled = checked
        }
        Label {
            visible: !view.setup.showsSourceToggle
            text: "Chrome 连接"
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Tokens.lsTextPrimary
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "chromeStatusLabel"
            text: view.setup.statusLabel
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            color: view.colorFor(view.setup.statusColorToken)
        }
    }

    Label {
        objectName: "chromeStatusExplanation"
        Layout.fillWidth: true
        text: view.setup.explanation
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Tokens.fontFamily
        font.pixelSize: 11
        color: Tokens.lsTextMuted
    }

    RowLayout {
        spacing: 8
        SetupButton {
            objectName: "chromeInstallButton"
            visible: view.setup.showsInstallButton
            text: "安装栖铃 Bridge"
            onClicked: view.setup.openStore()
        }
        SetupButton {
            objectName: "chromeRecheckButton"
            text: "重新检查"
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            enabled: view.setup.recheckEnabled
            onClicked: view.setup.refresh()
        }
        SetupButton {
            objectName: "chromeRepairButton"
            visible: view.setup.showsRepairButton
            text: "修复连接"
            onClicked: view.setup.copyRepairCommand()
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        // A button, so that Tab and a screen reader reach the steps behind it too.
        AbstractButton {
            objectName: "chromeFallbackDisclosure"
            Accessible.name: "开发者模式兜底"
            focusPolicy: Qt.StrongFocus
            padding: 0
            contentItem: Text {
                text: (view.fallbackExpanded ? "▾ " : "▸ ") + "开发者模式兜底"
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: Tokens.lsTextSecondary
            }
            background: Item {}
            onClicked: view.fallbackExpanded = !view.fallbackExpanded
        }
        RowLayout {
            visible: view.fallbackExpanded
            Layout.topMargin: 4
            spacing: 8
            SetupButton {
                objectName: "chromeOpenExtensionsButton"
                text: view.setup.openButtonTitle
                enabled: !view.setup.isOpeningExtensions
                onClicked: view.setup.openChromeExtensions()
            }
            SetupButton {
                objectName: "chromeCopyDirectoryButton"
                text: "复制扩展目录"
                onClicked: view.setup.copyExtensionDirectory()
            }
        }
        Repeater {
            model: view.fallbackExpanded ? view.setup.linuxSteps : []
            delegate: Label {
                required property string modelData
                Layout.fillWidth: true
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: Tokens.lsTextMuted
            }
        }
        Label {
            visible: view.fallbackExpanded
            Layout.fillWidth: true
            text: "扩展目录：" + view.setup.extensionDirectory
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            color: Tokens.lsTextMuted
        }
    }

    Label {
        objectName: "chromeActionMessage"
        visible: view.setup.actionMessage.length > 0
        Layout.fillWidth: true
        text: view.setup.actionMessage
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Tokens.fontFamily
        font.pixelSize: 11
        color: Tokens.lsTextSecondary
    }
}
