pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The reader's notes drawer: a header, the tab picker in the drawer mode, and the note editor or
// the article's highlights. The model holds the state and the rules.
Rectangle {
    id: drawer

    required property var drawerModel   // NotesDrawerModel

    // One width for both tabs (the highlights need 540), so that switching tabs moves nothing.
    implicitWidth: 540
    implicitHeight: 560
    color: Tokens.lsBgDrawer

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            spacing: 12
            ColumnLayout {
                spacing: 2
                Text {
                    objectName: "notesTitle"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: drawer.drawerModel.title
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Tokens.lsTextPrimary
                }
                Text {
                    objectName: "notesSubtitle"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: drawer.drawerModel.showsSubtitle
                    Layout.fillWidth: true
                    text: drawer.drawerModel.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    color: Tokens.lsTextMuted
                }
            }
            Item { Layout.fillWidth: true }
            CloseIconButton {
                objectName: "notesCloseButton"
                help: "关闭"
                onClicked: drawer.drawerModel.close()
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Tokens.lsBorderDefault }

        TabBar {
            objectName: "notesTabPicker"
            visible: drawer.drawerModel.showsTabPicker
            Layout.fillWidth: true
            Layout.margins: 12
            currentIndex: drawer.drawerModel.tab === "摘抄" ? 1 : 0
            background: Rectangle { color: Tokens.lsBgHover; radius: 6 }
            // Built in order with the bar: tabs made by a repeater over several frames could come in
            // out of order and move the current one.
            SegmentTab { objectName: "notesNoteTab"; text: "笔记"; onClicked: drawer.drawerModel.tab = "笔记" }
            SegmentTab { objectName: "notesHighlightsTab"; text: "摘抄"; onClicked: drawer.drawerModel.tab = "摘抄" }
        }

        // The note editor.
        ColumnLayout {
            visible: drawer.drawerModel.tab === "笔记"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 8

            ScrollView {
                id: editorScroll
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                background: Rectangle { color: Tokens.lsBgOverlay; radius: 6 }
                FormTextArea {
                    objectName: "noteEditor"
                    Accessible.name: "笔记"
                    // The ring goes round what shows of the note, not round the whole text.
                    readonly property Item focusRingItem: editorScroll
                    text: drawer.drawerModel.noteBody
                    textFormat: TextEdit.PlainText
                    enabled: drawer.drawerModel.hasArticle
                    wrapMode: TextEdit.Wrap
                    font.family: Tokens.fontFamily
                    font.pixelSize: 13
                    color: Tokens.lsTextPrimary
                    background: Item {}
                    onTextChanged: if (text !== drawer.drawerModel.noteBody) drawer.drawerModel.noteBody = text
                }
            }

            Text {
                objectName: "noteSaveError"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: drawer.drawerModel.saveError.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                text: drawer.drawerModel.saveError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: Tokens.lsDanger
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.bottomMargin: 12
                RowLayout {
                    objectName: "noteStatus"
                    visible: drawer.drawerModel.hasStatus
                    spacing: 4
                    NotesSymbol {
                        name: "checkmark.circle.fill"
                        size: 11
                        color: drawer.drawerModel.statusIsSaved ? Tokens.lsSuccess : Tokens.lsTextMuted
                    }
                    Text {
                        objectName: "noteStatusText"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: drawer.drawerModel.statusMessage
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: drawer.drawerModel.statusIsSaved ? Tokens.lsSuccess : Tokens.lsTextMuted
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    id: saveButton
                    objectName: "noteSaveButton"
                    text: "保存笔记"
                    enabled: drawer.drawerModel.canSave
                    font.family: Tokens.fontFamily
                    onClicked: drawer.drawerModel.saveNote()
                    contentItem: Text {
                        text: saveButton.text
                        textFormat: Text.PlainText
                        font: saveButton.font
                        color: Tokens.isDark ? Tokens.lsTextPrimary : "white"
                        opacity: saveButton.enabled ? 1 : 0.5
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        implicitWidth: 88
                        implicitHeight: 28
                        radius: 6
                        color: Tokens.lsAccentFill
                        opacity: saveButton.enabled ? 1 : 0.45
                    }
                }
            }
        }

        // The article's highlights, oldest first.
        Item {
            visible: drawer.drawerModel.tab === "摘抄"
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "notesHighlightsEmpty"
                anchors.centerIn: parent
                visible: drawer.drawerModel.highlights.length === 0
                spacing: 8
                NotesSymbol { Layout.alignment: Qt.AlignHCenter; name: "highlighter"; size: 28; color: Tokens.lsTextMuted }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "还没有摘抄。在正文中选中文字即可保存。"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    color: Tokens.lsTextMuted
                }
            }

            ListView {
                objectName: "notesHighlightList"
                anchors.fill: parent
                anchors.margins: 12
                visible: drawer.drawerModel.highlights.length > 0
                clip: true
                spacing: 8
                model: drawer.drawerModel.highlights
                delegate: ColumnLayout {
                    id: row
                    objectName: "notesHighlightRow"
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    spacing: 4
                    // Its texts are plain texts, outside the accessible tree: a screen reader hears
                    // the row as its excerpt, with its note and date, round 回到原文.
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.modelData.excerpt
                    Accessible.description: (row.modelData.note.length > 0 ? row.modelData.note + "，" : "") + row.modelData.createdAt
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        spacing: 8
                        Text {
                            Layout.fillWidth: true
                            text: row.modelData.excerpt
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 4
                            elide: Text.ElideRight
                            font.family: Tokens.fontFamily
                            font.pixelSize: 13
                            color: Tokens.lsTextPrimary
                        }
                        AbstractButton {
                            objectName: "jumpToHighlight"
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: 22
                            implicitHeight: 22
                            hoverEnabled: true
                            Accessible.name: "回到原文"
                            ToolTip.visible: hovered
                            ToolTip.text: "回到原文"
                            contentItem: NotesSymbol {
                                name: "text.viewfinder"
                                size: 12
                                font.weight: Font.DemiBold
                                color: Tokens.lsTextMuted
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            onClicked: drawer.drawerModel.jumpToHighlight(row.index)
                        }
                    }
                    Text {
                        visible: row.modelData.note.length > 0
                        Layout.fillWidth: true
                        text: row.modelData.note
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        font.family: Tokens.fontFamily
                        font.pixelSize: 12
                        color: Tokens.lsAccent
                    }
                    Text {
                        objectName: "highlightCreatedAt"
                        Layout.bottomMargin: 4
                        text: row.modelData.createdAt
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 11
                        color: Tokens.lsTextMuted
                    }
                }
            }
        }

        Item {
            visible: drawer.drawerModel.tab === "问 AI"
            Layout.fillHeight: true
        }
    }
}
