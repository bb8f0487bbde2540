pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The primary and fallback AI providers with their save buttons and connection tests, and this
// month's usage.
ColumnLayout {
    id: sections

    required property var section   // AiProviderSection

    Layout.fillWidth: true
    spacing: 16

    SettingsGroup {
        objectName: "sectionAiPrimary"
        title: "问 AI · 主用（中转 / Anthropic 协议）"

        SettingsCaption { text: sections.section.statusMessage }
        SettingsCaption { text: sections.section.defaultsCaption }
        SecretField {
            label: "API Key（官方 x-api-key）"
            value: sections.section.keyField
            hint: sections.section.keyHint
            onEdited: text => sections.section.keyField = text
            onClearRequested: sections.section.clearSecret(0)
        }
        SecretField {
            label: "Auth Token（中转 Bearer，优先）"
            value: sections.section.tokenField
            hint: sections.section.tokenHint
            onEdited: text => sections.section.tokenField = text
            onClearRequested: sections.section.clearSecret(1)
        }
        SettingsCaption { text: "中转站填 Auth Token；官方 Anthropic 填 API Key。Token 优先。" }
        SettingsTextRow {
            label: "模型"
            value: sections.section.model
            onEdited: text => sections.section.model = text
        }
        SettingsTextRow {
            label: "Base URL"
            value: sections.section.baseUrl
            onEdited: text => sections.section.baseUrl = text
        }
        RowLayout {
            spacing: 8
            Button {
                objectName: "aiSavePrimary"
                text: "保存主用配置"
                enabled: !sections.section.busy
                font.family: Tokens.fontFamily
                onClicked: sections.section.saveClaude()
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: sections.section.saved
                text: "已保存"
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: Tokens.lsSuccess
            }
        }
        SettingsCaption {
            objectName: "aiSaveError"
            visible: sections.section.saveError.length > 0
            text: sections.section.saveError
            color: Tokens.lsDanger
        }
        RowLayout {
            spacing: 8
            Button {
                objectName: "aiTestPrimary"
                text: sections.section.connectionState === "testing" ? "测试中…" : "测试连接"
                enabled: sections.section.connectionState !== "testing"
                font.family: Tokens.fontFamily
                onClicked: sections.section.testConnection()
            }
            SettingsCaption {
                objectName: "aiPrimaryStatus"
                text: sections.section.connectionText
                color: sections.section.connectionState === "ok" ? Tokens.lsSuccess
                     : sections.section.connectionState === "failed" ? Tokens.lsDanger : Tokens.lsTextMuted
            }
        }
    }

    SettingsGroup {
        objectName: "sectionAiSecondary"
        title: "问 AI · 备援（智谱 GLM · Claude 兼容协议）"

        SettingsCaption { text: "主用遇 401/402/429/5xx/网络失败时自动切换。智谱走 Anthropic 兼容接口，不是 OpenAI /chat/completions。" }
        SettingsCaption { text: sections.section.secondaryDefaultsCaption }
        SecretField {
            label: "智谱 API Key"
            value: sections.section.secondaryKeyField
            hint: sections.section.secondaryKeyHint
            onEdited: text => sections.section.secondaryKeyField = text
            onClearRequested: sections.section.clearSecret(2)
        }
        SecretField {
            label: "Auth Token（可选）"
            value: sections.section.secondaryTokenField
            hint: sections.section.secondaryTokenHint
            onEdited: text => sections.section.secondaryTokenField = text
            onClearRequested: sections.section.clearSecret(3)
        }
        SettingsTextRow {
            label: "模型"
            value: sections.section.secondaryModel
            onEdited: text => sections.section.secondaryModel = text
        }
        SettingsTextRow {
            label: "Base URL"
            value: sections.section.secondaryBaseUrl
            onEdited: text => sections.section.secondaryBaseUrl = text
        }
        Button {
            objectName: "aiSaveSecondary"
            text: "保存备援配置"
            enabled: !sections.section.busy
            font.family: Tokens.fontFamily
            onClicked: sections.section.saveSecondaryClaude()
        }
        SettingsCaption {
            visible: sections.section.secondarySaveError.length > 0
            text: sections.section.secondarySaveError
            color: Tokens.lsDanger
        }
        RowLayout {
            spacing: 8
            Button {
                objectName: "aiTestSecondary"
                text: sections.section.secondaryConnectionState === "testing" ? "测试中…" : "测试连接"
                enabled: !sections.section.secondaryTestDisabled
                font.family: Tokens.fontFamily
                onClicked: sections.section.testSecondaryConnection()
            }
            SettingsCaption {
                text: sections.section.secondaryConnectionText
                color: sections.section.secondaryConnectionState === "ok" ? Tokens.lsSuccess
                     : sections.section.secondaryConnectionState === "failed" ? Tokens.lsDanger : Tokens.lsTextMuted
            }
        }
    }

    SettingsGroup {
        objectName: "sectionAiUsage"
        title: "问 AI · 本月使用"
        SettingsCaption { text: sections.section.usageLine; color: Tokens.lsTextSecondary }
        SettingsCaption {
            visible: sections.section.lastProviderLine.length > 0
            text: sections.section.lastProviderLine
            font.pixelSize: 10
        }
    }
}
