pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The onboarding card (820 × 560): six pages, one per step of the tour, with step pills in the
// header, a preview pane on the right, and skip / next / done in the footer. There is no way back.
Rectangle {
    id: view

    required property var model   // BetaOnboardingModel
    // The browser page's set-up block (a ChromeSetupModel); none leaves the page's text alone.
    property var chromeSetup: null
    // The host clears the model when the sheet goes; the view then shows nothing of it.
    readonly property var state_: view.model ? view.model
                                             : { machine: null, versionText: "", hasStoreListing: false,
                                                 seedSucceeded: false, seedErrorText: "" }
    readonly property var machine: view.state_.machine
    readonly property int step: view.machine ? view.machine.step : 6

    readonly property var titles: ["欢迎使用栖铃", "安装 Chrome 桥接扩展", "问 AI", "示例内容已就绪",
        "导出到 Obsidian", "反馈与诊断", ""]
    readonly property var pillLabels: ["初见", "连接", "问答", "示例", "沉淀", "反馈"]
    readonly property var previews: [
        { glyph: "☾", title: "栖铃 · 书房", caption: "安静的阅读空间，等待你的第一篇文章。" },
        { glyph: "⇄", title: "Chrome 扩展安装",
          // Without a store listing there is no confirmation page: the extension is loaded by hand.
          caption: view.state_.hasStoreListing ? "你将看到这个安装确认页——点「添加扩展」即可。"
                                               : "你将看到浏览器的扩展页：打开「开发者模式」，点「加载已解压的扩展程序」，选中栖铃的扩展目录。" },
        { glyph: "✦", title: "问 AI 面板", caption: "选中文字后，这里会出现问答入口和建议提示。" },
        { glyph: "❏", title: "阅读器", caption: "两篇示例文章已就绪，试试阅读、摘抄和问 AI。" },
        { glyph: "⤓", title: "导出到 Obsidian", caption: "摘抄和笔记按主题整理为 Markdown 文件。" },
        { glyph: "⌕", title: "脱敏诊断报告", caption: "报告样例：只有版本、计数和域名，不含文章内容。" }
    ]
    readonly property string serif: "Noto Serif CJK SC"

    implicitWidth: 820
    implicitHeight: 560
    color: Tokens.isDark ? "#1E1E1E" : "#FDFBF5"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: the step's title and the pills.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            spacing: 8
            Text {
                objectName: "onboardingTitle"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: view.titles[view.step]
                textFormat: Text.PlainText
                font.family: view.serif
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: Tokens.lsTextPrimary
            }
            Item { Layout.fillWidth: true }
            Row {
                spacing: 6
                Repeater {
                    model: 6
                    Column {
                        id: pill
                        required property int index
                        readonly property bool finished: view.step === 6
                        readonly property bool current: pill.index === view.step
                        readonly property bool done: pill.index < view.step
                        readonly property real diameter: pill.current && !pill.finished ? 9 : 7
                        spacing: 3
                        Item {
                            width: 9
                            height: 9
                            anchors.horizontalCenter: parent.horizontalCenter
                            Rectangle {
                                objectName: "stepPill" + pill.index
                                anchors.centerIn: parent
                                width: pill.diameter
                                height: pill.diameter
                                radius: pill.diameter / 2
                                color: pill.finished ? "transparent"
                                     : pill.current ? Tokens.lsAccentFill
                                     : pill.done ? Qt.alpha(Tokens.lsTextMuted, 0.5) : "transparent"
                                border.width: pill.finished ? 1.0 : (pill.current || pill.done) ? 0 : 1.2
                                border.color: Tokens.lsBorderDefault
                            }
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: pill.current && !pill.finished
                            text: view.pillLabels[pill.index]
                            textFormat: Text.PlainText
                            font.family: Tokens.fontFamily
                            font.pixelSize: 9
                            font.weight: Font.Medium
                            color: Tokens.lsTextSecondary
                        }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Tokens.lsBorderSubtle }

        // Body: the page and the preview pane.
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ScrollView {
                id: pageScroll
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                contentHeight: page.implicitHeight
                ScrollBar.vertical.policy: ScrollBar.AsNeeded

                Item {
                    id: page
                    objectName: "onboardingPage"
                    x: 28
                    y: 28
                    width: Math.min(420, pageScroll.availableWidth - 56)
                    implicitHeight: pages.implicitHeight + 56

                    // Only the step shown is built: the nudge after a first completion opens on
                    // one page, and building all six held up the frame it came in.
                    Item {
                        id: pages
                        width: parent.width
                        implicitHeight: pages.childrenRect.height
                        Repeater { model: view.step === 0 ? 1 : 0; delegate: page0 }
                        Repeater { model: view.step === 1 ? 1 : 0; delegate: page1 }
                        Repeater { model: view.step === 2 ? 1 : 0; delegate: page2 }
                        Repeater { model: view.step === 3 ? 1 : 0; delegate: page3 }
                        Repeater { model: view.step === 4 ? 1 : 0; delegate: page4 }
                        Repeater { model: view.step === 5 ? 1 : 0; delegate: page5 }
                    }
                }
            }
            Rectangle { Layout.fillHeight: true; width: 1; color: Tokens.lsBorderSubtle }
            Rectangle {
                Layout.fillHeight: true
                Layout.preferredWidth: 360
                color: Qt.alpha(Tokens.lsBgOverlay, 0.5)
                ColumnLayout {
                    anchors.centerIn: parent
                    width: parent.width - 56
                    visible: view.step < 6
                    spacing: 16
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 120
                        Layout.preferredHeight: 120
                        radius: 16
                        color: Qt.alpha(Tokens.lsAccent, 0.06)
                        Text {
                            anchors.centerIn: parent
                            text: view.step < 6 ? view.previews[view.step].glyph : ""
                            textFormat: Text.PlainText
                            font.pixelSize: 56
                            font.weight: Font.ExtraLight
                            color: Qt.alpha(Tokens.lsAccent, 0.7)
                        }
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: view.step < 6 ? view.previews[view.step].title : ""
                        textFormat: Text.PlainText
                        font.family: view.serif
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Tokens.lsTextPrimary
                    }
                    Text {
                        objectName: "onboardingPreviewCaption"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: view.step < 6 ? view.previews[view.step].caption : ""
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 12
                        color: Tokens.lsTextSecondary
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Tokens.lsBorderSubtle }

        // Footer.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 12
            Button {
                objectName: "skipButton"
                text: "跳过引导"
                flat: true
                palette.buttonText: Tokens.lsTextSecondary
                onClicked: view.model.skipTour()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "primaryButton"
                text: view.step === 5 ? "完成" : "下一步"
                palette.button: Tokens.lsAccentFill
                palette.buttonText: "white"
                onClicked: view.step === 5 ? view.model.finishTour() : view.model.next()
            }
        }
    }

    // The pages of the tour, one per step.
    Component {
        id: page0
        ColumnLayout {
            width: pages.width
            spacing: 16
            RowLayout {
                spacing: 14
                Layout.bottomMargin: 2
                Text { text: "☾"; font.pixelSize: 44; color: Tokens.lsAccent }
                ColumnLayout {
                    spacing: 2
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: "首席栖铃"
                        font.family: view.serif
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        color: Tokens.lsTextPrimary
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: "陪你读完。"
                        font.family: view.serif
                        font.pixelSize: 13
                        font.italic: true
                        color: Tokens.lsTextSecondary
                    }
                }
            }
            OnboardingText { Layout.fillWidth: true; text: "栖铃把浏览器里散落的长文收拢到一个安静的阅读空间。" }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                OnboardingItem { Layout.fillWidth: true; text: "文章库保存在你的电脑本地。" }
                OnboardingItem { Layout.fillWidth: true; text: "启用并使用 AI 时，会向 AI 服务发送必要的上下文；不使用 AI 时不会发送。" }
                OnboardingItem { Layout.fillWidth: true; text: "诊断报告不会自动上传，是否发送由你决定。" }
                OnboardingItem { Layout.fillWidth: true; text: "当前是 Beta 0.1，部分功能仍在打磨，感谢你帮忙反馈。" }
            }
            // The version text says "版本 …" itself.
            OnboardingText {
                objectName: "onboardingVersion"
                Layout.fillWidth: true
                role: "note"
                text: view.state_.versionText
                textFormat: Text.PlainText
            }
        }
    }
    Component {
        id: page1
        ColumnLayout {
            width: pages.width
            spacing: 14
            OnboardingIllustration { Layout.fillWidth: true; glyph: "⇄"; title: "导入文章" }
            OnboardingText {
                Layout.fillWidth: true
                text: "栖铃通过本机原生桥和栖铃 Bridge，读取你主动选择导入的 Chrome 标签页。"
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                OnboardingItem { Layout.fillWidth: true; number: 1; text: "确认栖铃已安装在固定位置，不要从下载文件夹或解压目录直接运行。" }
                OnboardingItem { Layout.fillWidth: true; number: 2; text: "点下方「修复连接」复制安装命令，在终端粘贴运行（注册原生桥）。" }
                OnboardingItem {
                    Layout.fillWidth: true
                    number: 3
                    text: view.state_.hasStoreListing ? "点下方「安装栖铃 Bridge」，在 Chrome 商店确认安装。"
                                                     : "此开发构建尚未注入商店链接；展开「开发者模式兜底」加载扩展目录。"
                }
                OnboardingItem { Layout.fillWidth: true; number: 4; text: "回到这里点「重新检查」，直到显示“已连接”。" }
            }
            // Loaded by its resource path, so this module does not depend on the set-up module's build.
            Loader {
                id: chromeSetupLoader
                objectName: "onboardingChromeSetup"
                Layout.fillWidth: true
                readonly property bool wanted: view.chromeSetup !== null
                visible: wanted && status === Loader.Ready
                function sync() {
                    if (wanted)
                        chromeSetupLoader.setSource("qrc:/Tindrel/ImportSetup/ChromeSetupView.qml", { setup: view.chromeSetup })
                    else
                        chromeSetupLoader.source = ""
                }
                onWantedChanged: sync()
                Component.onCompleted: sync()
            }
            OnboardingText { Layout.fillWidth: true; role: "note"; text: "说明：当前版本支持桌面版 Chromium 与 Google Chrome；其它浏览器暂不在本次范围内。" }
        }
    }
    Component {
        id: page2
        ColumnLayout {
            width: pages.width
            spacing: 16
            OnboardingIllustration { Layout.fillWidth: true; glyph: "✦"; title: "问 AI" }
            OnboardingText { Layout.fillWidth: true; text: "读不懂的地方，选中文字直接问。" }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 10
                OnboardingItem { Layout.fillWidth: true; text: "选中任意段落，点「问 AI」——解释、追问、反驳都行。" }
                OnboardingItem { Layout.fillWidth: true; text: "也可以在设置里接入自己的 Claude API Key。" }
            }
            OnboardingText { Layout.fillWidth: true; role: "note"; text: "也可以稍后在“设置 → 问 AI”中管理。" }
        }
    }
    Component {
        id: page3
        ColumnLayout {
            width: pages.width
            spacing: 14
            OnboardingText { Layout.fillWidth: true; text: "我们已经为你准备了几篇示例文章，让你不用面对空库。" }
            OnboardingText {
                Layout.fillWidth: true
                role: "note"
                text: "示例文章只会创建一次，永远不会覆盖你自己导入的内容。阅读后可以随时像普通文章一样移除它们。"
            }
            Text {
                objectName: "seedError"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                visible: view.state_.seedErrorText.length > 0
                text: view.state_.seedErrorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                color: Tokens.lsDanger
            }
            Button {
                objectName: "retrySeed"
                palette.button: Tokens.lsBgElevated
                palette.buttonText: Tokens.lsTextPrimary
                visible: view.state_.seedErrorText.length > 0
                text: "重试创建示例"
                onClicked: view.model.retrySeed()
            }
            ColumnLayout {
                Layout.fillWidth: true
                visible: view.state_.seedErrorText.length === 0 && view.state_.seedSucceeded
                spacing: 14
                Text {
                    objectName: "seedReady"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: "示例内容已就绪。"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    color: Tokens.lsSuccess
                }
                RowLayout {
                    spacing: 8
                    Button {
                        objectName: "startChromeImport"
                        text: "从 Chrome 导入第一篇"
                        palette.button: Tokens.lsAccentFill
                        palette.buttonText: "white"
                        onClicked: view.model.startChromeImport()
                    }
                    Button {
                        objectName: "openFirstSample"
                        palette.button: Tokens.lsBgElevated
                        palette.buttonText: Tokens.lsTextPrimary
                        text: "打开示例并试试问 AI"
                        onClicked: view.model.openFirstSample()
                    }
                }
                OnboardingText {
                    Layout.fillWidth: true
                    role: "note"
                    text: "打开文章后，点阅读区右上角的“问 AI”即可完成第一次提问。"
                }
            }
        }
    }
    Component {
        id: page4
        ColumnLayout {
            width: pages.width
            spacing: 14
            OnboardingText {
                Layout.fillWidth: true
                text: "看完一篇文章后，栖铃可以把你的摘抄和笔记导出到 Obsidian，沉淀为自己的知识库。"
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: exportRow.implicitHeight + 28
                radius: 10
                color: Tokens.lsBgElevated
                border.color: Tokens.lsBorderSubtle
                Accessible.name: "导出示意：你的 Obsidian vault 中，文章按主题保存为标题 Markdown 文件，包含摘抄、笔记和来源。"
                RowLayout {
                    id: exportRow
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 14
                    spacing: 10
                    Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: "▰ 你的 vault"; font.family: Tokens.fontFamily; font.pixelSize: 12; font.weight: Font.Medium; color: Tokens.lsTextPrimary }
                    Text { text: "›"; font.pixelSize: 12; color: Tokens.lsTextMuted }
                    Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: "▱ 主题"; font.family: Tokens.fontFamily; font.pixelSize: 12; font.weight: Font.Medium; color: Tokens.lsTextPrimary }
                    Text { text: "›"; font.pixelSize: 12; color: Tokens.lsTextMuted }
                    ColumnLayout {
                        spacing: 2
                        Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: "▤ 文章标题.md"; font.family: Tokens.fontFamily; font.pixelSize: 12; font.weight: Font.Medium; color: Tokens.lsTextPrimary }
                        Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: "摘抄 · 笔记 · 来源"; font.family: Tokens.fontFamily; font.pixelSize: 10; color: Tokens.lsTextMuted }
                    }
                }
            }
            OnboardingText {
                Layout.fillWidth: true
                role: "note"
                text: "一步完成：在设置中确认 vault；首次导出后，Obsidian 里会出现按主题整理的 Markdown 笔记，包含原文摘抄和你的笔记。"
            }
            OnboardingText { Layout.fillWidth: true; role: "aside"; text: "你不需要现在就配置——栖铃不会在你确认前改动导出位置。" }
        }
    }
    Component {
        id: page5
        ColumnLayout {
            width: pages.width
            spacing: 14
            OnboardingText {
                Layout.fillWidth: true
                text: "遇到问题想反馈？你可以生成一份脱敏诊断报告，复制或导出后自行发给我们。"
            }
            OnboardingText {
                Layout.fillWidth: true
                role: "note"
                text: "报告只包含 app 版本与环境状态、聚合计数、域名级导入事件和 AI 结果类别；绝不包含文章标题、正文、完整 URL、Cookie、token、群名、聊天账号路径或任何用户文件内容。"
            }
            OnboardingText { Layout.fillWidth: true; role: "note"; text: "诊断报告不会自动上传——是否发送完全由你决定。" }
            Button {
                objectName: "openFeedback"
                palette.button: Tokens.lsBgElevated
                palette.buttonText: Tokens.lsTextPrimary
                text: "生成诊断报告…"
                onClicked: view.model.openFeedback()
            }
            OnboardingText { Layout.fillWidth: true; role: "small-aside"; text: "或从菜单栏：帮助 → 导出脱敏诊断报告…" }
        }
    }
}
