pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// "危险区": preview what would be removed, then confirm; the controller's phase decides the block.
SettingsGroup {
    id: group

    required property var section   // DataRemovalSection

    objectName: "sectionDataRemoval"
    title: "危险区"

    SettingsCaption { text: "这是不可撤销的操作。先查看清理清单，再进行最终确认。" }
    SettingsCaption { text: "不会清理你的 Obsidian 导出、Chrome Web Store 扩展或 Chrome profile。" }

    Button {
        objectName: "complete-data-removal-preview-button"
        visible: group.section.phase === "idle"
        enabled: group.section.available && !group.section.isWorking
        text: "预览将清理的本机数据…"
        font.family: Tokens.fontFamily
        palette.active.buttonText: Tokens.lsDanger
        palette.inactive.buttonText: Tokens.lsDanger
        palette.disabled.buttonText: Tokens.lsTextMuted
        onClicked: group.section.preparePreview()
    }

    RowLayout {
        objectName: "complete-data-removal-progress"
        visible: group.section.progressText.length > 0
        spacing: 8
        BusyIndicator { implicitWidth: 18; implicitHeight: 18; running: parent.visible }
        SettingsCaption { text: group.section.progressText }
    }

    ColumnLayout {
        objectName: "complete-data-removal-inventory"
        visible: group.section.phase === "ready"
        Layout.fillWidth: true
        spacing: 8
        SettingsCaption { text: group.section.totalText; color: Tokens.lsTextSecondary }
        Repeater {
            model: group.section.inventory
            RowLayout {
                id: category
                required property var modelData
                Layout.fillWidth: true
                spacing: 8
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: category.modelData.title
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        font.family: Tokens.fontFamily
                        font.pixelSize: 13
                        color: Tokens.lsTextPrimary
                    }
                    SettingsCaption { text: category.modelData.detail; font.pixelSize: 10 }
                }
                Item { implicitWidth: 12 }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.alignment: Qt.AlignTop
                    text: category.modelData.size
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    color: Tokens.lsTextSecondary
                }
            }
        }
        SettingsCaption { text: "密钥环历史项目的大小不可读取；预览阶段不会读取密钥环。" }
        Button {
            objectName: "complete-data-removal-continue-button"
            enabled: !group.section.isWorking
            text: "继续…"
            font.family: Tokens.fontFamily
            palette.active.buttonText: Tokens.lsDanger
            palette.inactive.buttonText: Tokens.lsDanger
            palette.disabled.buttonText: Tokens.lsTextMuted
            onClicked: group.section.showConfirmation = true
        }
    }

    ColumnLayout {
        visible: group.section.phase === "failed" && !group.section.isCleanupLocked
        Layout.fillWidth: true
        spacing: 6
        SettingsCaption {
            objectName: "complete-data-removal-error"
            text: group.section.failureMessage
            color: Tokens.lsDanger
        }
        SettingsCaption { text: "清理尚未完整完成。处理后可重新尝试；栖铃会保持打开。" }
        Button {
            objectName: "complete-data-removal-retry-button"
            enabled: !group.section.isWorking
            text: "重新尝试"
            font.family: Tokens.fontFamily
            onClicked: group.section.retry()
        }
    }
}
