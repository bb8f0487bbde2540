pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Tindrel.Shell

// "微信群文章导入": the switch, automatic import, the decrypted copy's folder, the refresh script
// the app may run, the whitelist with its search, and the image cache line.
SettingsGroup {
    id: group

    required property var section   // WeChatGroupSection

    objectName: "sectionWeChat"
    title: "微信群文章导入"

    SettingsCaption { text: "从已解密的微信数据库读取白名单群里的公众号文章。点「导入」时自动收取过去 24 小时的新文章。解密需先在 nessamo 中完成。" }
    Switch {
        objectName: "weChatEnabledSwitch"
        text: "启用微信群文章导入"
        font.family: Tokens.fontFamily
        checked: group.section.enabled
        onToggled: group.section.enabled = checked
    }
    RowLayout {
        enabled: group.section.enabled
        spacing: 8
        Switch {
            objectName: "weChatAutoSwitch"
            text: "自动导入（每"
            font.family: Tokens.fontFamily
            checked: group.section.autoImportEnabled
            onToggled: group.section.autoImportEnabled = checked
        }
        SpinBox {
            objectName: "weChatIntervalStepper"
            Accessible.name: "微信自动导入间隔（分钟）"
            from: 5; to: 240; stepSize: 5
            value: group.section.autoImportInterval
            font.family: "monospace"
            onValueModified: group.section.autoImportInterval = value
        }
        Text {
            text: "分钟）"
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            color: Tokens.lsTextPrimary
        }
    }
    RowLayout {
        enabled: group.section.enabled
        spacing: 8
        TextField {
            objectName: "weChatRootField"
            Accessible.name: "已解密数据库目录"
            Layout.fillWidth: true
            placeholderText: "已解密数据库目录"
            text: group.section.root
            font.family: "monospace"
            font.pixelSize: 11
            onTextEdited: group.section.root = text
        }
        Button {
            objectName: "weChatChooseRoot"
            text: "选择…"
            font.family: Tokens.fontFamily
            onClicked: group.section.chooseRoot()
        }
    }

    // The refresh script: shown whole, run only once confirmed.
    SettingsCaption {
        objectName: "weChatScriptConfirmed"
        visible: group.section.refreshScriptPath.length > 0
        text: "刷新脚本（已确认，可由栖铃运行）：" + group.section.refreshScriptPath
        color: Tokens.lsTextSecondary
    }
    SettingsCaption {
        objectName: "weChatScriptProposed"
        visible: group.section.refreshScriptPath.length === 0 && group.section.proposedRefreshScriptPath.length > 0
        text: "找到刷新脚本：" + group.section.proposedRefreshScriptPath + "。确认后栖铃才会在启动时运行它。"
    }
    SettingsCaption {
        visible: group.section.refreshScriptPath.length === 0 && group.section.proposedRefreshScriptPath.length === 0
        text: "未设置刷新脚本：栖铃只读取已有的解密数据，不会运行任何脚本。"
    }
    RowLayout {
        enabled: group.section.enabled
        spacing: 8
        Button {
            objectName: "weChatConfirmScript"
            visible: group.section.refreshScriptPath.length === 0 && group.section.proposedRefreshScriptPath.length > 0
            text: "确认运行此脚本"
            font.family: Tokens.fontFamily
            onClicked: group.section.confirmRefreshScript(group.section.proposedRefreshScriptPath)
        }
        Button {
            objectName: "weChatChooseScript"
            text: "选择脚本…"
            font.family: Tokens.fontFamily
            onClicked: group.section.chooseRefreshScript()
        }
        Button {
            objectName: "weChatForgetScript"
            visible: group.section.refreshScriptPath.length > 0
            text: "不再运行"
            font.family: Tokens.fontFamily
            onClicked: group.section.forgetRefreshScript()
        }
    }

    ColumnLayout {
        visible: group.section.root.length > 0
        Layout.fillWidth: true
        spacing: 8

        SettingsCaption {
            visible: group.section.lastRefreshText.length > 0
            text: "数据更新于 " + group.section.lastRefreshText
        }
        SettingsCaption {
            visible: group.section.groups.length > 0
            text: group.section.selectedCountText
        }
        Flow {
            Layout.fillWidth: true
            visible: group.section.groups.length > 0
            spacing: 5
            Repeater {
                model: group.section.groups
                SettingsChip {
                    required property var modelData
                    label: modelData.label
                    onRemoveClicked: group.section.removeGroup(modelData.username)
                }
            }
        }
        RowLayout {
            enabled: group.section.enabled
            spacing: 8
            TextField {
                objectName: "weChatSearchField"
                Accessible.name: "搜索群名添加"
                Layout.fillWidth: true
                placeholderText: "搜索群名添加"
                text: group.section.searchText
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                onTextEdited: group.section.searchText = text
            }
        }
        SettingsCaption {
            visible: group.section.scanState === "scanning"
            text: "搜索中…"
        }
        SettingsCaption {
            objectName: "weChatSearchFailure"
            visible: group.section.scanState === "failed"
            text: group.section.scanMessage
            color: Tokens.lsDanger
        }
        Repeater {
            model: group.section.results
            RowLayout {
                id: resultRow
                required property var modelData
                Layout.fillWidth: true
                spacing: 6
                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: resultRow.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                        font.family: Tokens.fontFamily
                        font.pixelSize: 12
                        color: Tokens.lsTextPrimary
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        visible: resultRow.modelData.activity.length > 0
                        text: resultRow.modelData.activity
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 9
                        color: Tokens.lsTextMuted
                    }
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: resultRow.modelData.added
                    text: "已添加"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 10
                    color: Tokens.lsSuccess
                }
                Button {
                    objectName: "weChatAddGroup"
                    visible: !resultRow.modelData.added
                    text: "添加"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    onClicked: group.section.addGroup(resultRow.modelData.username, resultRow.modelData.label)
                }
            }
        }
    }

    FolderDialog {
        id: rootDialog
        acceptLabel: "选择"
        onAccepted: group.section.rootChosen(rootDialog.selectedFolder)
    }
    FileDialog {
        id: scriptDialog
        acceptLabel: "选择"
        onAccepted: group.section.refreshScriptChosen(scriptDialog.selectedFile)
    }
    Connections {
        target: group.section
        function onRootFolderRequested(startFolder: url) {
            rootDialog.currentFolder = startFolder
            rootDialog.open()
        }
        function onRefreshScriptRequested(startFolder: url) {
            scriptDialog.currentFolder = startFolder
            scriptDialog.open()
        }
    }

    SettingsCaption {
        objectName: "weChatProblem"
        visible: group.section.problem.length > 0
        text: group.section.problem
        color: Tokens.lsDanger
    }
    SettingsCaption {
        visible: group.section.imageCacheInfo.length > 0
        text: "图片缓存：" + group.section.imageCacheInfo
    }
}
