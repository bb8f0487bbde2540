pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell
import Tindrel.Notes

// The export preview ("导出预览"): the note the export would write, and a tab where the template's
// three texts can be tried out. Those trial texts shape this preview only; the export writes with
// the template chosen in the panel.
LSSheet {
    id: sheet

    required property var exporter   // KnowledgeExportModel

    bare: true
    tier: "wide"

    property var startTexts: sheet.exporter.selectedTemplateTexts()
    property string frontmatter: sheet.startTexts[0]
    property string bodyTemplate: sheet.startTexts[1]
    property string highlightTemplate: sheet.startTexts[2]

    // The card scrolls its own note and templates: it is given the room the export card has.
    maxScrollHeight: -1

    Rectangle {
        objectName: "exportPreviewCard"
        width: Math.min(720, sheet.width - 24)
        height: Math.min(620, column.implicitHeight, sheet.height - 24)
        radius: 12
        color: Tokens.lsBgDrawer
        border.color: Tokens.lsBorderElevated
        clip: true

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 12
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 12
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: "导出预览"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Tokens.lsTextPrimary
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "previewCancelButton"
                    text: "取消"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    onClicked: sheet.exporter.showPreview = false
                }
                Button {
                    objectName: "previewExportButton"
                    text: "导出到 Obsidian"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    palette.button: Tokens.lsAccentFill
                    palette.buttonText: "white"
                    onClicked: sheet.exporter.exportFromPreview()
                }
            }

            Rectangle {
                objectName: "overwriteBanner"
                visible: sheet.exporter.existingPath.length > 0
                Layout.fillWidth: true
                implicitHeight: overwrite.implicitHeight + 16
                color: Tokens.lsWarningBg
                RowLayout {
                    id: overwrite
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 8
                    SearchSymbol { name: "exclamationmark.triangle.fill"; size: 12; color: Tokens.lsWarning }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        text: "已存在同 package 的导出文件，继续将覆盖：" + sheet.exporter.existingPath
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.family: Tokens.fontFamily
                        font.pixelSize: 11
                        color: Tokens.lsTextSecondary
                    }
                }
            }

            TabBar {
                id: tabs
                Layout.fillWidth: true
                Layout.topMargin: 8
                TabButton { objectName: "previewTab"; text: "▤ 预览"; font.family: Tokens.fontFamily; font.pixelSize: 12 }
                TabButton { objectName: "templateTab"; text: "⚙ 模板"; font.family: Tokens.fontFamily; font.pixelSize: 12 }
            }

            StackLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 440
                currentIndex: tabs.currentIndex

                ScrollView {
                    clip: true
                    contentWidth: availableWidth
                    Rectangle {
                        x: 16
                        y: 16
                        width: parent.width - 32
                        height: note.implicitHeight + 32
                        radius: 8
                        color: Tokens.lsBgApp
                        border.color: Tokens.lsBorderSubtle
                        // The notes' Markdown view: escaped text, links only over http and https.
                        MarkdownView {
                            id: note
                            objectName: "previewNote"
                            frontMatterLines: true
                            x: 16
                            y: 16
                            width: parent.width - 32
                            text: sheet.exporter.renderPreview(sheet.frontmatter, sheet.bodyTemplate, sheet.highlightTemplate)
                            bodySize: 13
                            lineSpacing: 0
                            blockSpacing: 8
                            headingTopPadding: 6
                            headingBottomPadding: 2
                            listItemSpacing: 4
                        }
                    }
                }

                ScrollView {
                    clip: true
                    contentWidth: availableWidth
                    Column {
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 12
                        Repeater {
                            model: [["Frontmatter", 120], ["正文模板", 160], ["摘抄模板", 160]]
                            Column {
                                id: field
                                required property var modelData
                                required property int index
                                width: parent.width
                                spacing: 4
                                Text {
                                    text: field.modelData[0]
                                    textFormat: Text.PlainText
                                    font.family: Tokens.fontFamily
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: Tokens.lsTextPrimary
                                }
                                TextArea {
                                    Accessible.name: field.modelData[0]
                                    width: parent.width
                                    height: Math.max(field.modelData[1], implicitHeight)
                                    text: sheet.startTexts[field.index]
                                    textFormat: TextEdit.PlainText
                                    font.family: "monospace"
                                    font.pixelSize: 11
                                    color: Tokens.lsTextPrimary
                                    wrapMode: TextEdit.Wrap
                                    background: Rectangle {
                                        radius: 6
                                        color: Tokens.lsBgOverlay
                                        border.color: Tokens.lsBorderSubtle
                                    }
                                    onTextChanged: {
                                        if (field.index === 0) sheet.frontmatter = text
                                        else if (field.index === 1) sheet.bodyTemplate = text
                                        else sheet.highlightTemplate = text
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
