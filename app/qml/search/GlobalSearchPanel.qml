pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The global search over the window: one field over the whole knowledge base and its hits in the
// sections "文章" and "摘抄". Return opens the first hit shown; Escape and the backdrop close the
// sheet. Every opening gets a fresh model, so the field starts empty.
LSSheet {
    id: panel

    required property var search   // GlobalSearchModel

    bare: true
    accessibleName: "全局搜索"

    Rectangle {
        id: card
        objectName: "globalSearchCard"
        width: 520
        height: column.implicitHeight
        radius: 12
        color: Tokens.lsBgOverlay
        border.color: Tokens.lsBorderElevated
        clip: true

        Column {
            id: column
            width: parent.width

            RowLayout {
                width: parent.width
                height: field.implicitHeight + 24
                spacing: 8

                SearchSymbol {
                    Layout.leftMargin: 14
                    name: "magnifyingglass"
                    size: 18
                    color: Tokens.lsTextSecondary
                }
                TextField {
                    id: field
                    objectName: "globalSearchField"
                    Accessible.name: "全局搜索"
                    Layout.fillWidth: true
                    Layout.rightMargin: panel.search.showsClearButton ? 0 : 14
                    text: panel.search.query
                    placeholderText: "搜索标题、正文、摘抄…"
                    placeholderTextColor: Tokens.lsTextMuted
                    color: Tokens.lsTextPrimary
                    font.family: Tokens.fontFamily
                    font.pixelSize: 16
                    background: Item {}
                    onTextEdited: panel.search.query = field.text
                    Keys.onReturnPressed: panel.search.openTopResult()
                    Keys.onEnterPressed: panel.search.openTopResult()
                    Component.onCompleted: field.forceActiveFocus()
                }
                CloseIconButton {
                    objectName: "globalSearchClear"
                    Layout.rightMargin: 14
                    visible: panel.search.showsClearButton
                    help: "关闭"
                    onClicked: panel.search.clearQuery()
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Tokens.lsBorderSubtle
            }

            Column {
                objectName: "globalSearchMessage"
                width: parent.width
                visible: panel.search.state !== "results"
                topPadding: 28
                bottomPadding: 28
                spacing: 12

                Text {
                    objectName: "globalSearchMessageText"
                    width: parent.width - 28
                    x: 14
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: panel.search.message
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 13
                    color: Tokens.lsTextMuted
                }
                Button {
                    objectName: "globalSearchRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: panel.search.state === "failed"
                    text: "重试"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 12
                    onClicked: panel.search.retry()
                }
            }

            ListView {
                id: results
                objectName: "globalSearchResults"
                width: parent.width
                height: Math.min(results.contentHeight + 8, 420)
                visible: panel.search.state === "results"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: panel.search
                ScrollBar.vertical: ScrollBar {
                    policy: results.contentHeight + 8 > 420 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }

                delegate: Item {
                    id: row
                    objectName: "globalSearchRow"

                    required property int index
                    required property bool isHeader
                    required property string title
                    required property string snippet

                    // Its texts are plain texts, outside the accessible tree: a screen reader hears
                    // a heading as its text and a hit as its article and snippet, which it presses
                    // to go there as a click does.
                    Accessible.role: row.isHeader ? Accessible.StaticText : Accessible.ListItem
                    Accessible.name: row.title
                    Accessible.description: row.isHeader ? "" : row.snippet
                    Accessible.onPressAction: {
                        if (!row.isHeader)
                            panel.search.choose(row.index)
                    }

                    width: ListView.view.width
                    height: row.isHeader ? header.implicitHeight + 14 : entry.implicitHeight + 14

                    Text {
                        id: header
                        visible: row.isHeader
                        x: 14
                        y: 10
                        width: parent.width - 28
                        text: row.title
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Tokens.lsTextSecondary
                    }

                    Column {
                        id: entry
                        visible: !row.isHeader
                        x: 14
                        y: 7
                        width: parent.width - 28
                        spacing: 3

                        Text {
                            objectName: "globalSearchResultTitle"
                            width: parent.width
                            text: row.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: Tokens.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: Tokens.lsTextPrimary
                        }
                        Text {
                            objectName: "globalSearchResultSnippet"
                            width: parent.width
                            text: row.snippet
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            maximumLineCount: 2
                            font.family: Tokens.fontFamily
                            font.pixelSize: 12
                            color: Tokens.lsTextSecondary
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        enabled: !row.isHeader
                        cursorShape: Qt.PointingHandCursor
                        onClicked: panel.search.choose(row.index)
                    }
                }
            }
        }
    }
}
