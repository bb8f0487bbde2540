import QtQuick
import QtQuick.Layouts
import Tindrel.Shell

// Markdown drawn as wrapping native text, one item per block, with the caller's typography.
// Links open only over http and https; nothing is fetched.
Column {
    id: view

    required property string text
    required property real bodySize
    required property real lineSpacing
    required property real blockSpacing
    required property real headingTopPadding
    required property real headingBottomPadding
    required property real listItemSpacing

    readonly property real smallSize: MarkdownRenderer.smallFontSize(view.bodySize)

    spacing: view.blockSpacing

    Repeater {
        model: MarkdownRenderer.blocks(view.text)

        delegate: Loader {
            id: block
            required property var modelData
            width: view.width
            sourceComponent: {
                switch (block.modelData.kind) {
                case "heading": return heading
                case "paragraph": return paragraph
                case "blockquote": return quote
                case "bulletList":
                case "orderedList": return list
                case "codeBlock": return code
                case "table": return table
                default: return rule
                }
            }

            Component {
                id: heading
                Item {
                    readonly property int level: block.modelData.level
                    implicitHeight: headingText.implicitHeight
                                    + MarkdownRenderer.headingTopSpace(level, view.headingTopPadding)
                                    + MarkdownRenderer.headingBottomSpace(level, view.headingBottomPadding)
                    Text {
                        id: headingText
                        y: MarkdownRenderer.headingTopSpace(parent.level, view.headingTopPadding)
                        width: parent.width
                        text: block.modelData.rich
                        textFormat: Text.RichText
                        wrapMode: Text.Wrap
                        font.family: Tokens.fontFamily
                        font.pixelSize: MarkdownRenderer.headingFontSize(parent.level, view.bodySize)
                        font.weight: parent.level <= 2 ? Font.DemiBold : Font.Medium
                        color: Tokens.lsTextPrimary
                        onLinkActivated: link => MarkdownRenderer.openLink(link)
                    }
                }
            }

            Component {
                id: paragraph
                Text {
                    text: block.modelData.rich
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    font.family: Tokens.fontFamily
                    font.pixelSize: view.bodySize
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Math.ceil(view.bodySize * 1.35 + view.lineSpacing)
                    color: Tokens.lsTextPrimary
                    opacity: 0.92
                    onLinkActivated: link => MarkdownRenderer.openLink(link)
                }
            }

            Component {
                id: quote
                Item {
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
                        spacing: view.listItemSpacing
                        Repeater {
                            model: block.modelData.items
                            Text {
                                required property string modelData
                                width: quoteColumn.width
                                text: modelData
                                textFormat: Text.RichText
                                wrapMode: Text.Wrap
                                font.family: Tokens.fontFamily
                                font.pixelSize: view.bodySize
                                lineHeightMode: Text.FixedHeight
                                lineHeight: Math.ceil(view.bodySize * 1.35 + view.lineSpacing)
                                color: Tokens.lsTextSecondary
                                onLinkActivated: link => MarkdownRenderer.openLink(link)
                            }
                        }
                    }
                }
            }

            Component {
                id: list
                Column {
                    spacing: view.listItemSpacing
                    Repeater {
                        model: block.modelData.items
                        Row {
                            id: item
                            required property string modelData
                            required property int index
                            spacing: 8
                            Text {
                                id: marker
                                text: block.modelData.kind === "orderedList" ? (item.index + 1) + "." : "•"
                                font.family: Tokens.fontFamily
                                font.pixelSize: view.bodySize
                                font.weight: Font.DemiBold
                                color: Tokens.lsTextMuted
                            }
                            Text {
                                width: block.width - marker.width - 8
                                text: item.modelData
                                textFormat: Text.RichText
                                wrapMode: Text.Wrap
                                font.family: Tokens.fontFamily
                                font.pixelSize: view.bodySize
                                lineHeightMode: Text.FixedHeight
                                lineHeight: Math.ceil(view.bodySize * 1.35 + view.lineSpacing)
                                color: Tokens.lsTextPrimary
                                onLinkActivated: link => MarkdownRenderer.openLink(link)
                            }
                        }
                    }
                }
            }

            Component {
                id: code
                Rectangle {
                    implicitHeight: codeText.implicitHeight + 20
                    radius: 6
                    color: Tokens.lsBgDrawer
                    TextEdit {
                        id: codeText
                        x: 10
                        y: 10
                        width: parent.width - 20
                        text: block.modelData.code
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font.family: "Noto Sans Mono CJK SC"
                        font.pixelSize: view.smallSize
                        color: Tokens.lsTextPrimary
                    }
                }
            }

            Component {
                id: table
                Item {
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
                                                    Text {
                                                        id: cellText
                                                        x: 8
                                                        width: parent.width - 16
                                                        text: cell.modelData
                                                        textFormat: Text.RichText
                                                        wrapMode: Text.Wrap
                                                        font.family: Tokens.fontFamily
                                                        font.pixelSize: view.smallSize
                                                        font.weight: tableRow.index === 0 ? Font.DemiBold : Font.Normal
                                                        color: tableRow.index === 0 ? Tokens.lsTextPrimary : Tokens.lsTextSecondary
                                                        onLinkActivated: link => MarkdownRenderer.openLink(link)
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

            Component {
                id: rule
                Rectangle {
                    implicitHeight: 1
                    color: Tokens.lsBorderSubtle
                }
            }
        }
    }
}
