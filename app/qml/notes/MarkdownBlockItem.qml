pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tindrel.Shell

// One block of the Markdown view, drawn by its kind: the one repeater of its kind draws it.
Column {
    id: block

    required property var modelData
    required property real bodySize
    required property real lineSpacing
    required property real headingTopPadding
    required property real headingBottomPadding
    required property real listItemSpacing

    readonly property real smallSize: MarkdownRenderer.smallFontSize(block.bodySize)
    property bool selectable: false

    Repeater {
        model: (block.modelData.kind === "heading") ? 1 : 0
        Item {
            width: block.width
            id: headingItem
            readonly property int level: block.modelData.level
            implicitHeight: headingText.implicitHeight
                            + MarkdownRenderer.headingTopSpace(headingItem.level, block.headingTopPadding)
                            + MarkdownRenderer.headingBottomSpace(headingItem.level, block.headingBottomPadding)
            MarkdownRichText {
                id: headingText
                y: MarkdownRenderer.headingTopSpace(headingItem.level, block.headingTopPadding)
                width: headingItem.width
                richText: block.modelData.rich
                selectable: block.selectable
                pixelSize: MarkdownRenderer.headingFontSize(headingItem.level, block.bodySize)
                weight: headingItem.level <= 2 ? Font.DemiBold : Font.Medium
            }
        }
    }

    Repeater {
        model: (block.modelData.kind === "paragraph") ? 1 : 0
        MarkdownRichText {
            width: block.width
            richText: block.modelData.rich
            selectable: block.selectable
            pixelSize: block.bodySize
            lineHeight: Math.ceil(block.bodySize * 1.35 + block.lineSpacing)
            opacity: 0.92
        }
    }

    Repeater {
        model: (block.modelData.kind === "blockquote") ? 1 : 0
        Item {
            width: block.width
            implicitHeight: quoteColumn.implicitHeight + 8
            Rectangle {
                width: 2.5
                height: parent.height
                radius: 1
                color: Tokens.lsBorderDefault
            }
            Column {
                id: quoteColumn
                x: 12
                y: 4
                width: parent.width - 12
                spacing: block.listItemSpacing
                Repeater {
                    model: block.modelData.items
                    MarkdownRichText {
                        required property string modelData
                        width: quoteColumn.width
                        richText: modelData
                        selectable: block.selectable
                        pixelSize: block.bodySize
                        lineHeight: Math.ceil(block.bodySize * 1.35 + block.lineSpacing)
                        textColor: Tokens.lsTextSecondary
                    }
                }
            }
        }
    }

    Repeater {
        model: (block.modelData.kind === "bulletList" || block.modelData.kind === "orderedList") ? 1 : 0
        Column {
            width: block.width
            spacing: block.listItemSpacing
            Repeater {
                model: block.modelData.items
                Row {
                    id: item
                    required property string modelData
                    required property int index
                    spacing: 8
                    TextMetrics {
                        id: markerMetrics
                        text: block.modelData.kind === "orderedList" ? (item.index + 1) + "." : "•"
                        font.family: Tokens.fontFamily
                        font.pixelSize: block.bodySize
                        font.weight: Font.DemiBold
                    }
                    // Laid out as the item's text is, so that both share their first line's baseline.
                    MarkdownRichText {
                        id: marker
                        width: Math.ceil(markerMetrics.advanceWidth) + 2
                        richText: markerMetrics.text
                        selectable: block.selectable
                        pixelSize: block.bodySize
                        weight: Font.DemiBold
                        textColor: Tokens.lsTextMuted
                        lineHeight: Math.ceil(block.bodySize * 1.35 + block.lineSpacing)
                    }
                    MarkdownRichText {
                        width: block.width - marker.width - 8
                        richText: item.modelData
                        selectable: block.selectable
                        pixelSize: block.bodySize
                        lineHeight: Math.ceil(block.bodySize * 1.35 + block.lineSpacing)
                    }
                }
            }
        }
    }

    Repeater {
        model: (block.modelData.kind === "codeBlock") ? 1 : 0
        Rectangle {
            width: block.width
            implicitHeight: codeText.implicitHeight + 20
            radius: 6
            color: Tokens.lsBgDrawer
            TextEdit {
                id: codeText
                objectName: "markdownCode"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                x: 10
                y: 10
                width: parent.width - 20
                text: block.modelData.code
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.family: "Noto Sans Mono CJK SC"
                font.pixelSize: block.smallSize
                color: Tokens.lsTextPrimary
            }
        }
    }

    Repeater {
        model: (block.modelData.kind === "table") ? 1 : 0
        Item {
            width: block.width
            implicitHeight: frame.height + 8
            Rectangle {
                id: frame
                y: 4
                width: parent.width
                height: tableColumn.implicitHeight
                radius: 6
                clip: true
                color: "transparent"
                border.color: Tokens.lsBorderSubtle
                border.width: 1
                Column {
                    id: tableColumn
                    width: parent.width
                    Repeater {
                        model: [block.modelData.header].concat(block.modelData.rows)
                        Column {
                            id: tableRow
                            required property var modelData
                            required property int index
                            width: tableColumn.width
                            Rectangle {
                                width: parent.width
                                height: cells.implicitHeight + 12
                                color: tableRow.index === 0 ? Tokens.lsAccentSubtle
                                       : (tableRow.index % 2 === 0 ? Tokens.lsBgHover : "transparent")
                                RowLayout {
                                    id: cells
                                    y: 6
                                    width: parent.width
                                    spacing: 0
                                    Repeater {
                                        model: tableRow.modelData
                                        Item {
                                            id: cell
                                            required property string modelData
                                            required property int index
                                            Layout.fillWidth: true
                                            Layout.preferredWidth: 1
                                            Layout.alignment: Qt.AlignTop
                                            implicitHeight: Math.max(cellText.implicitHeight, 18)
                                            MarkdownRichText {
                                                id: cellText
                                                x: 8
                                                width: parent.width - 16
                                                richText: cell.modelData
                                                selectable: block.selectable
                                                pixelSize: block.smallSize
                                                weight: tableRow.index === 0 ? Font.DemiBold : Font.Normal
                                                textColor: tableRow.index === 0 ? Tokens.lsTextPrimary : Tokens.lsTextSecondary
                                            }
                                            Rectangle {
                                                visible: cell.index < block.modelData.columns - 1
                                                anchors.right: parent.right
                                                width: 1
                                                height: 18
                                                color: Tokens.lsBorderSubtle
                                            }
                                        }
                                    }
                                }
                            }
                            Rectangle {
                                visible: tableRow.index < block.modelData.rows.length
                                width: parent.width
                                height: 1
                                color: Tokens.lsBorderSubtle
                            }
                        }
                    }
                }
            }
        }
    }

    Repeater {
        model: (block.modelData.kind === "thematicBreak") ? 1 : 0
        Rectangle {
            width: block.width
            implicitHeight: 1
            color: Tokens.lsBorderSubtle
        }
    }
}
