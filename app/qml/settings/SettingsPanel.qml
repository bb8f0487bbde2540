pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The settings form: appearance, reading, focus timer, updates, version, onboarding reset and
// import sources, then the Obsidian folder, WeChat groups, feeds, the AI providers and the
// danger zone, each behind its gate. While data removal holds the cleanup lock the form is
// disabled and the blocking card covers it.
Pane {
    id: panel

    required property var settings   // SettingsPanelModel

    padding: 0
    palette.window: Tokens.lsBgApp
    palette.base: Tokens.lsBgApp
    palette.alternateBase: Tokens.lsBgElevated
    palette.button: Tokens.lsBgApp
    palette.highlight: Tokens.lsAccent
    palette.highlightedText: Tokens.lsBgApp
    palette.placeholderText: Tokens.lsTextMuted
    palette.mid: Tokens.lsBorderDefault
    palette.midlight: Tokens.lsBorderSubtle
    palette.dark: Tokens.lsTextSecondary
    palette.light: Tokens.lsBgElevated
    // Texts by state: a control that cannot be used must read as such (a colour given for every
    // state would draw it as usable).
    palette.active.windowText: Tokens.lsTextPrimary
    palette.inactive.windowText: Tokens.lsTextPrimary
    palette.disabled.windowText: Tokens.lsTextMuted
    palette.active.text: Tokens.lsTextPrimary
    palette.inactive.text: Tokens.lsTextPrimary
    palette.disabled.text: Tokens.lsTextMuted
    palette.active.buttonText: Tokens.lsTextPrimary
    palette.inactive.buttonText: Tokens.lsTextPrimary
    palette.disabled.buttonText: Tokens.lsTextMuted
    background: Rectangle { color: Tokens.lsBgApp }

    // Opened at a section (the import failure's "去设置授权"): it stays at the top of the view
    // while the form lays itself out, until the user scrolls.
    property bool holdsInitialSection: panel.settings.initialSection.length > 0
    readonly property Item initialSectionItem: {
        for (let i = 0; i < form.children.length; ++i) {
            if (form.children[i].objectName === panel.settings.initialSection)
                return form.children[i]
        }
        return null
    }

    ScrollView {
        id: scroll
        objectName: "settingsForm"
        anchors.fill: parent
        contentWidth: availableWidth
        enabled: !panel.settings.dataRemoval.isCleanupLocked
        Accessible.ignored: panel.settings.dataRemoval.isCleanupLocked

        Binding {
            target: scroll.contentItem
            property: "contentY"
            when: panel.holdsInitialSection && panel.initialSectionItem !== null
            value: Math.max(0, Math.min(panel.initialSectionItem ? panel.initialSectionItem.y - 8 : 0,
                                        form.height - scroll.height))
            restoreMode: Binding.RestoreNone
        }
        Connections {
            target: scroll.contentItem
            function onMovementStarted() { panel.holdsInitialSection = false }
        }
        FocusInSight {
            flickable: scroll.contentItem as Flickable
            onRevealed: panel.holdsInitialSection = false
        }

        ColumnLayout {
            id: form
            width: scroll.availableWidth - 32
            x: 16
            spacing: 16

            Item { implicitHeight: 4 }

            SettingsGroup {
                objectName: "sectionAppearance"
                title: "外观"
                SettingsSegments {
                    label: "界面"
                    options: panel.settings.appearanceOptions
                    values: panel.settings.appearanceOptions
                    current: panel.settings.appearance
                    onChosen: value => panel.settings.appearance = value
                }
                SettingsCaption { text: "深色模式下，阅读正文与 AI 面板会自动切换配色。" }
            }

            SettingsGroup {
                objectName: "sectionReading"
                title: "阅读设置"
                RowLayout {
                    spacing: 8
                    Text {
                        // The picker beside it is named by it.
                        Accessible.ignored: true
                        text: "预设"
                        font.family: Tokens.fontFamily
                        font.pixelSize: 13
                        color: Tokens.lsTextPrimary
                        Layout.preferredWidth: 64
                    }
                    ComboBox {
                        objectName: "presetPicker"
                        Accessible.name: "阅读预设"
                        model: panel.settings.presetOptions
                        currentIndex: panel.settings.presetOptions.indexOf(panel.settings.preset)
                        font.family: Tokens.fontFamily
                        onActivated: index => panel.settings.preset = panel.settings.presetOptions[index]
                    }
                }
                SettingsSliderRow {
                    label: "字号"; from: 15; to: 22
                    value: panel.settings.fontSize
                    valueText: panel.settings.formatValue(panel.settings.fontSize, 0)
                    onMoved: value => panel.settings.fontSize = value
                }
                SettingsSliderRow {
                    label: "行高"; from: 1.4; to: 2.1
                    value: panel.settings.lineHeight
                    valueText: panel.settings.formatValue(panel.settings.lineHeight, 2)
                    onMoved: value => panel.settings.lineHeight = value
                }
                SettingsSliderRow {
                    label: "段落间距"; from: 0.8; to: 2.0
                    value: panel.settings.paragraphSpacing
                    valueText: panel.settings.formatValue(panel.settings.paragraphSpacing, 2)
                    onMoved: value => panel.settings.paragraphSpacing = value
                }
                SettingsSliderRow {
                    label: "正文宽度"; from: 560; to: 920
                    value: panel.settings.contentWidth
                    valueText: panel.settings.formatValue(panel.settings.contentWidth, 0)
                    onMoved: value => panel.settings.contentWidth = value
                }
            }

            SettingsGroup {
                objectName: "sectionFocus"
                visible: panel.settings.showFocusSection
                title: "专注设置"
                Switch {
                    objectName: "focusPomodoroSwitch"
                    text: "使用计时模式（可选）"
                    font.family: Tokens.fontFamily
                    checked: panel.settings.focusPomodoroEnabled
                    onToggled: panel.settings.focusPomodoroEnabled = checked
                }
                SettingsCaption { text: "默认关闭：专注目标是完成当前这篇的阅读，不倒计时、不设时长。开启后可选传统的 25 / 50 分钟计时档。" }
                SettingsSegments {
                    objectName: "focusDurationPicker"
                    visible: panel.settings.focusPomodoroEnabled
                    label: "计时档"
                    options: ["25 分钟", "50 分钟"]
                    values: [25, 50]
                    current: panel.settings.focusPomodoroDurationMinutes
                    onChosen: value => panel.settings.focusPomodoroDurationMinutes = value
                }
            }

            SettingsGroup {
                objectName: "sectionUpdates"
                visible: panel.settings.showUpdatesSection
                title: "软件更新"
                Button {
                    objectName: "checkForUpdatesButton"
                    text: "检查更新…"
                    font.family: Tokens.fontFamily
                    enabled: panel.settings.canCheckForUpdates
                    onClicked: panel.settings.checkForUpdates()
                }
                SettingsCaption {
                    objectName: "update-journey-status"
                    text: panel.settings.updateStatusText
                }
            }

            SettingsGroup {
                objectName: "sectionAbout"
                title: "关于"
                TextEdit {
                    objectName: "app-build-identity"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    text: panel.settings.versionText
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    color: Tokens.lsTextMuted
                }
            }

            SettingsGroup {
                objectName: "sectionAdvanced"
                title: "高级"
                Button {
                    objectName: "reset-onboarding-button"
                    text: "重置新手引导…"
                    font.family: Tokens.fontFamily
                    palette.buttonText: Tokens.lsDanger
                    onClicked: onboardingDialog.shown = true
                }
                SettingsCaption { text: "清除新手引导的完成标记，下次启动时重新弹窗。删除应用后重新安装不会清除该标记。" }
            }

            SettingsGroup {
                objectName: "sectionImportSources"
                title: "导入来源"
                SettingsCaption { text: "连接 Chrome 后即可导入当前打开的文章；关闭后不再采集。" }
                Switch {
                    objectName: "chromeSourceSwitch"
                    visible: panel.settings.chromeSetup === null
                    text: "Chrome"
                    font.family: Tokens.fontFamily
                    checked: panel.settings.chromeSourceEnabled
                    onToggled: panel.settings.chromeSourceEnabled = checked
                }
                // The set-up block and the WeChat row come from their own module, by address.
                Loader {
                    id: chromeSetupLoader
                    objectName: "chromeSetupLoader"
                    Layout.fillWidth: true
                    Component.onCompleted: {
                        if (panel.settings.chromeSetup !== null)
                            chromeSetupLoader.setSource("qrc:/Tindrel/ImportSetup/ChromeSetupView.qml",
                                                        { setup: panel.settings.chromeSetup })
                    }
                }
                Loader {
                    id: weChatSourceLoader
                    objectName: "weChatSourceLoader"
                    Layout.fillWidth: true
                    Component.onCompleted: {
                        if (panel.settings.weChatSource !== null)
                            weChatSourceLoader.setSource("qrc:/Tindrel/ImportSetup/ImportSourceRow.qml",
                                                         { source: panel.settings.weChatSource })
                    }
                }
            }

            ObsidianSettingsSection {
                section: panel.settings.obsidian
            }

            WeChatSettingsSection {
                visible: panel.settings.showWeChatSection
                section: panel.settings.weChat
            }

            RssSettingsSection {
                visible: panel.settings.showRssSection
                section: panel.settings.rss
            }

            AiSettingsSections {
                visible: panel.settings.showAiSections
                section: panel.settings.ai
            }

            DataRemovalSettingsSection {
                visible: panel.settings.showDataRemovalSection
                section: panel.settings.dataRemoval
            }

            Item { implicitHeight: 8 }
        }
    }

    SettingsConfirmDialog {
        id: onboardingDialog
        objectName: "onboardingResetDialog"
        property bool shown: false
        visible: shown
        title: "重置新手引导？"
        message: "将清除新手引导的完成标记。下次启动会自动弹出新手指引，或立即重新打开。"
        actions: [
            { text: "重置并立即重新打开", destructive: true },
            { text: "仅重置（下次启动时弹窗）", destructive: true }
        ]
        onActionChosen: index => { onboardingDialog.shown = false; panel.settings.resetOnboarding(index === 0) }
        onDismissed: onboardingDialog.shown = false
    }

    SettingsConfirmDialog {
        objectName: "dataRemovalConfirmDialog"
        visible: panel.settings.dataRemoval.showConfirmation
        title: "彻底清除所有栖铃本机数据？"
        message: "此操作不可撤销。只会清理登记的栖铃本机数据与历史密钥环项目；不会清理 Obsidian 导出、Chrome Web Store 扩展或 Chrome profile。"
        actions: [{ text: "彻底清除并退出", destructive: true, disabled: panel.settings.dataRemoval.isWorking,
                    name: "complete-data-removal-confirm-button" }]
        onActionChosen: panel.settings.dataRemoval.purge()
        onDismissed: panel.settings.dataRemoval.showConfirmation = false
    }

    DataRemovalCard {
        anchors.fill: parent
        visible: panel.settings.dataRemoval.isCleanupLocked
        section: panel.settings.dataRemoval
    }
}
