pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell
import Tindrel.Notes

// The per-article card "沉淀到 Obsidian": the suggested topic, tags, summary, usage and a usage per
// highlight, the template, a live preview, and the export into the vault. The reader shows it in
// its sheet and closes it on `cancelled`.
Rectangle {
    id: panel

    required property var exporter   // KnowledgeExportModel

    signal cancelled()

    // The form's two columns side by side while both keep a usable width (the action bar whole);
    // in a narrower card, as at the smallest window, the form sits above the template and preview.
    readonly property bool sideBySide: panel.width >= 200 + 1 + actionBar.implicitWidth + 24

    implicitWidth: 720
    implicitHeight: Math.min(640, column.implicitHeight)
    radius: 12
    color: Tokens.lsBgDrawer
    clip: true

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 12
            SearchSymbol { name: "square.and.arrow.up"; size: 14; color: Tokens.lsAccent }
            // Narrows with the sheet: a long article title elides instead of widening the panel
            // past its card.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: "沉淀到 Obsidian"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Tokens.lsTextPrimary
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.min(560, Math.ceil(implicitWidth))
                    text: panel.exporter.articleTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    color: Tokens.lsTextMuted
                }
            }
            Item { Layout.fillWidth: true }
            CloseIconButton { help: "关闭"; onClicked: panel.cancelled() }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Tokens.lsBorderSubtle }

        ExportBanner {
            objectName: "autoExportBanner"
            Layout.fillWidth: true
            visible: panel.exporter.autoExportBanner.text !== undefined
            mark: panel.exporter.autoExportBanner.mark ?? "progress"
            text: panel.exporter.autoExportBanner.text ?? ""
            action: panel.exporter.autoExportBanner.action ?? ""
            successBackground: panel.exporter.autoExportBanner.successBackground ?? false
            folder: panel.exporter.autoExportBanner.folder ?? ""
            onFolderTriggered: panel.exporter.openFolder(panel.exporter.autoExportBanner.folder)
            onActionTriggered: {
                if (panel.exporter.autoExportBanner.mark === "failure")
                    panel.exporter.retryAutoExport()
                else if (panel.exporter.autoExportBanner.offersMove)
                    panel.exporter.moveAutoExportIntoVault()
                else
                    panel.exporter.openInObsidian(panel.exporter.autoExportBanner.path)
            }
        }

        // Loading, error and empty states.
        ColumnLayout {
            objectName: "exportPhaseMessage"
            visible: panel.exporter.phase !== "form"
            Layout.fillWidth: true
            Layout.preferredHeight: 260
            Layout.margins: 32
            spacing: 12
            Item { Layout.fillHeight: true }
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                visible: panel.exporter.phase === "loading"
                running: visible
            }
            SearchSymbol {
                Layout.alignment: Qt.AlignHCenter
                visible: panel.exporter.phase !== "loading"
                name: panel.exporter.phase === "error" ? "exclamationmark.triangle.fill" : "book.closed"
                size: 28
                color: panel.exporter.phase === "error" ? Tokens.lsImportReview : Tokens.lsTextMuted
            }
            Text {
                objectName: "exportPhaseText"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: panel.exporter.phase === "loading" ? "正在生成沉淀建议…"
                      : panel.exporter.phase === "error" ? panel.exporter.errorText : "无法加载文章信息"
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: panel.exporter.phase === "empty" ? 13 : 12
                font.weight: panel.exporter.phase === "empty" ? Font.DemiBold : Font.Normal
                color: panel.exporter.phase === "empty" ? Tokens.lsTextPrimary
                       : panel.exporter.phase === "error" ? Tokens.lsTextSecondary : Tokens.lsTextMuted
            }
            Button {
                objectName: "exportRetry"
                Layout.alignment: Qt.AlignHCenter
                visible: panel.exporter.phase === "error"
                text: "重试"
                font.family: Tokens.fontFamily
                onClicked: panel.exporter.reload()
            }
            Item { Layout.fillHeight: true }
        }

        GridLayout {
            objectName: "exportForm"
            visible: panel.exporter.phase === "form"
            Layout.fillWidth: true
            Layout.preferredHeight: 480
            columns: panel.sideBySide ? 3 : 1
            rowSpacing: 0
            columnSpacing: 0

            ScrollView {
                id: formScroll
                Layout.preferredWidth: 360
                Layout.minimumWidth: 200
                Layout.fillWidth: true
                Layout.fillHeight: panel.sideBySide
                Layout.preferredHeight: panel.sideBySide ? -1 : 160
                clip: true
                contentWidth: availableWidth
                FocusInSight { flickable: formScroll.contentItem as Flickable }
                ColumnLayout {
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 16

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        ExportTitle { text: "元信息" }
                        Text { Accessible.ignored: true; text: "主题"; font.family: Tokens.fontFamily; font.pixelSize: 11; color: Tokens.lsTextMuted }
                        ExportField {
                            objectName: "exportTopicField"
                            Accessible.name: "主题"
                            Layout.fillWidth: true
                            placeholderText: "未分类"
                            value: panel.exporter.topic
                            onEdited: (text) => panel.exporter.topic = text
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Text { Accessible.ignored: true; text: "标签"; font.family: Tokens.fontFamily; font.pixelSize: 11; color: Tokens.lsTextMuted }
                            Item { Layout.fillWidth: true }
                            Text { Accessible.ignored: true; text: "英文逗号分隔"; font.family: Tokens.fontFamily; font.pixelSize: 10; color: Tokens.lsTextMuted }
                        }
                        ExportField {
                            objectName: "exportTagsField"
                            Accessible.name: "标签"
                            Accessible.description: "英文逗号分隔"
                            Layout.fillWidth: true
                            placeholderText: "tag1, tag2"
                            value: panel.exporter.tags
                            onEdited: (text) => panel.exporter.tags = text
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        ExportTitle { text: "文章摘要" }
                        FormTextArea {
                            objectName: "exportSummaryField"
                            Accessible.name: "文章摘要"
                            Layout.fillWidth: true
                            Layout.minimumHeight: 80
                            text: panel.exporter.summary
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            font.family: Tokens.fontFamily
                            font.pixelSize: 12
                            color: Tokens.lsTextPrimary
                            background: Rectangle { radius: 5; color: Tokens.lsBgOverlay }
                            onTextChanged: panel.exporter.summary = text
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        ExportTitle { text: "🎯 应用（这篇整体的用途，可留空）" }
                        ExportField {
                            objectName: "exportUsageField"
                            Accessible.name: "应用"
                            Layout.fillWidth: true
                            placeholderText: "例如：留作写作素材库"
                            value: panel.exporter.articleUsage
                            onEdited: (text) => panel.exporter.articleUsage = text
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        ExportTitle { text: "摘抄与应用" }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            visible: panel.exporter.highlights.length === 0
                            text: "这篇文章还没有摘抄。"
                            font.family: Tokens.fontFamily
                            font.pixelSize: 12
                            color: Tokens.lsTextMuted
                        }
                        Repeater {
                            model: panel.exporter.highlights
                            Rectangle {
                                id: highlightRow
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                implicitHeight: rowColumn.implicitHeight + 16
                                radius: 6
                                color: Tokens.lsBgOverlay
                                ColumnLayout {
                                    id: rowColumn
                                    x: 8
                                    y: 8
                                    width: parent.width - 16
                                    spacing: 4
                                    Text {
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                        Layout.fillWidth: true
                                        text: highlightRow.modelData.excerpt
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 4
                                        elide: Text.ElideRight
                                        font.family: Tokens.fontFamily
                                        font.pixelSize: 12
                                        color: Tokens.lsTextPrimary
                                    }
                                    ExportField {
                                        objectName: "exportHighlightUsageField"
                                        Accessible.name: "摘抄的应用场景"
                                        Layout.fillWidth: true
                                        font.pixelSize: 11
                                        placeholderText: "应用场景（AI 建议或手写）"
                                        value: highlightRow.modelData.usage
                                        onEdited: (text) => panel.exporter.setHighlightUsage(highlightRow.index, text)
                                    }
                                }
                            }
                        }
                    }
                    Item { implicitHeight: 16 }
                }
            }

            Rectangle {
                Layout.fillHeight: panel.sideBySide
                Layout.fillWidth: !panel.sideBySide
                implicitWidth: 1
                implicitHeight: 1
                color: Tokens.lsBorderSubtle
            }

            Rectangle {
                Layout.preferredWidth: 360
                Layout.minimumWidth: Math.min(360, actionBar.implicitWidth + 24)
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: Tokens.lsBgApp
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.margins: 12
                        spacing: 6
                        Text {
                            // The picker below says it.
                            Accessible.ignored: true
                            text: "导出模板"
                            font.family: Tokens.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Tokens.lsTextPrimary
                        }
                        ComboBox {
                            objectName: "templatePicker"
                            Accessible.name: "导出模板"
                            Layout.fillWidth: true
                            model: panel.exporter.templateNames
                            currentIndex: panel.exporter.selectedTemplateIndex
                            font.family: Tokens.fontFamily
                            font.pixelSize: 12
                            onActivated: (index) => panel.exporter.selectedTemplateIndex = index
                            palette.button: Tokens.lsBgElevated
                            palette.buttonText: Tokens.lsTextPrimary
                            palette.text: Tokens.lsTextPrimary
                            palette.base: Tokens.lsBgElevated
                            palette.window: Tokens.lsBgElevated
                        }
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Tokens.lsBorderSubtle }
                    ScrollView {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        contentWidth: availableWidth
                        ColumnLayout {
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 8
                            Text {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                text: "预览"
                                font.family: Tokens.fontFamily
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: Tokens.lsTextMuted
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: preview.implicitHeight + 16
                                radius: 6
                                color: Tokens.lsBgOverlay
                                MarkdownView {
                                    id: preview
                                    objectName: "exportPreviewText"
                                    frontMatterLines: true
                                    x: 8
                                    y: 8
                                    width: parent.width - 16
                                    text: panel.exporter.renderedMarkdown
                                    bodySize: 13
                                    lineSpacing: 0
                                    blockSpacing: 8
                                    headingTopPadding: 6
                                    headingBottomPadding: 2
                                    listItemSpacing: 4
                                }
                            }
                        }
                    }
                    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Tokens.lsBorderSubtle }
                    RowLayout {
                        id: actionBar
                        Layout.fillWidth: true
                        Layout.margins: 12
                        spacing: 10
                        Item { Layout.fillWidth: true }
                        Button {
                            objectName: "exportCancelButton"
                            text: "取消"
                            font.family: Tokens.fontFamily
                            font.pixelSize: 12
                            palette.button: Tokens.lsBgElevated
                            palette.buttonText: Tokens.lsTextPrimary
                            onClicked: panel.cancelled()
                        }
                        Button {
                            objectName: "previewAndExport"
                            text: "预览并导出"
                            font.family: Tokens.fontFamily
                            font.pixelSize: 12
                            palette.button: Tokens.lsBgElevated
                            palette.buttonText: Tokens.lsTextPrimary
                            onClicked: panel.exporter.showPreview = true
                        }
                        Button {
                            objectName: "exportButton"
                            text: "导出到 Obsidian"
                            font.family: Tokens.fontFamily
                            font.pixelSize: 12
                            palette.button: Tokens.lsAccentFill
                            palette.buttonText: "white"
                            onClicked: panel.exporter.requestExport()
                        }
                    }
                }
            }
        }

        ExportBanner {
            objectName: "exportStatusBanner"
            Layout.fillWidth: true
            visible: panel.exporter.exportStatus.length > 0
            mark: "success"
            successBackground: true
            sidePadding: 12
            verticalPadding: 8
            text: panel.exporter.exportStatus
            action: panel.exporter.exportedPath.length > 0 ? "在 Obsidian 中打开" : ""
            folder: panel.exporter.exportedFolder
            onFolderTriggered: panel.exporter.openFolder(panel.exporter.exportedFolder)
            onActionTriggered: panel.exporter.openInObsidian(panel.exporter.exportedPath)
        }
        // 打开文件夹 on a system with no handler for folders: said, with the path to copy.
        ExportBanner {
            id: unopened
            property bool copied: false
            objectName: "unopenedFolderBanner"
            Layout.fillWidth: true
            visible: panel.exporter.unopenedFolder.length > 0
            mark: "failure"
            wraps: true
            sidePadding: 12
            verticalPadding: 8
            text: panel.exporter.unopenedFolderText
            action: unopened.copied ? "已复制" : "复制路径"
            onVisibleChanged: unopened.copied = false
            onActionTriggered: {
                panel.exporter.copyUnopenedFolder()
                unopened.copied = true
            }
        }
    }

    // A fresh preview sheet for each opening, so its trial template texts start from the template.
    // A closed one leaves no source, which the loader would build again before the fresh one.
    Loader {
        id: previewLoader
        objectName: "previewLoader"
        anchors.fill: parent
        active: panel.exporter.showPreview && panel.exporter.phase === "form"
        function open() {
            if (previewLoader.active)
                previewLoader.setSource("qrc:/Tindrel/Search/ExportPreviewSheet.qml", { "exporter": panel.exporter })
            else
                previewLoader.source = ""
        }
        onActiveChanged: previewLoader.open()
        Component.onCompleted: previewLoader.open()
        Connections {
            target: previewLoader.item
            ignoreUnknownSignals: true
            function onDismissed() { panel.exporter.showPreview = false }
        }
    }

    OverwriteDialog {
        anchors.centerIn: parent
        exporter: panel.exporter
    }
}
