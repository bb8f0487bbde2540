pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// "RSS 订阅": the feed switch, automatic fetching, the feeds as chips and the address field.
SettingsGroup {
    id: group

    required property var section   // RssSection

    objectName: "sectionRss"
    title: "RSS 订阅"

    SettingsCaption { text: "订阅 RSS/Atom 信息源，定时拉取新文章自动入库。英文文章会在 AI 已配置时自动翻译为中文。" }
    Switch {
        objectName: "rssEnabledSwitch"
        text: "启用 RSS 导入"
        font.family: Tokens.fontFamily
        checked: group.section.enabled
        onToggled: group.section.enabled = checked
    }
    RowLayout {
        enabled: group.section.enabled
        spacing: 8
        Switch {
            objectName: "rssAutoSwitch"
            text: "自动拉取（每"
            font.family: Tokens.fontFamily
            checked: group.section.autoImportEnabled
            onToggled: group.section.autoImportEnabled = checked
        }
        SpinBox {
            objectName: "rssIntervalStepper"
            Accessible.name: "RSS 自动拉取间隔（分钟）"
            from: 15; to: 360; stepSize: 15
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
    SettingsCaption {
        visible: group.section.feeds.length > 0
        text: group.section.feedCountText
    }
    Flow {
        Layout.fillWidth: true
        visible: group.section.feeds.length > 0
        spacing: 5
        Repeater {
            model: group.section.feeds
            SettingsChip {
                required property var modelData
                label: modelData.title
                onRemoveClicked: group.section.removeFeed(modelData.url)
            }
        }
    }
    RowLayout {
        enabled: group.section.enabled
        spacing: 8
        TextField {
            objectName: "rssUrlField"
            Accessible.name: "订阅源 URL"
            Layout.fillWidth: true
            placeholderText: "订阅源 URL"
            text: group.section.addUrl
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            onTextEdited: group.section.addUrl = text
        }
        Button {
            objectName: "rssAddButton"
            text: group.section.checking ? "检查中…" : "添加"
            Accessible.name: "添加订阅源"
            font.family: Tokens.fontFamily
            enabled: group.section.canAdd
            onClicked: group.section.addFeed()
        }
    }
    // What became of the address: checking, added, or why it was not.
    Text {
        objectName: "rssAddMessage"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        visible: text.length > 0
        text: group.section.addMessage
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: Tokens.fontFamily
        font.pixelSize: 11
        color: group.section.addRefused ? Tokens.lsDanger : Tokens.lsTextMuted
    }
}
