pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The library column: the three tabs with their counts and the articles of the chosen one.
Rectangle {
    id: column

    required property LarkspanRootModel model
    readonly property LibraryPreviewModel library: column.model.library

    color: Tokens.lsBgDrawer

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Tokens.spacingL + Tokens.spacingXS
            Layout.rightMargin: Tokens.spacingM
            Layout.topMargin: Tokens.spacingL
            Layout.bottomMargin: Tokens.spacingM
            spacing: Tokens.spacingS

            Text {
                Layout.fillWidth: true
                text: "资料库"
                font.family: Tokens.fontFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: Tokens.lsTextPrimary
            }

            ToolbarButton {
                objectName: "openHighlightLibrary"
                text: "摘抄库"
                onClicked: column.model.showHighlightLibrary = true
            }
        }

        Row {
            id: tabs
            objectName: "libraryTabs"
            Layout.fillWidth: true
            Layout.leftMargin: Tokens.spacingS
            Layout.rightMargin: Tokens.spacingS
            Layout.bottomMargin: Tokens.spacingS
            spacing: Tokens.spacingXS

            Repeater {
                model: [
                    { title: "收件箱", count: column.library.inboxCount },
                    { title: "已读完", count: column.library.completedCount },
                    { title: "已移除", count: column.library.removedCount }
                ]
                TabChip {
                    required property var modelData
                    title: modelData.title
                    count: modelData.count
                    selected: column.library.tab === modelData.title
                    onClicked: column.library.tab = modelData.title
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: Tokens.lsBorderSubtle
        }

        ListView {
            id: list
            objectName: "articleList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: column.library
            spacing: 2
            topMargin: Tokens.spacingS
            bottomMargin: Tokens.spacingS
            keyNavigationEnabled: true
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            activeFocusOnTab: true
            ScrollBar.vertical: ScrollBar {}

            onCurrentIndexChanged: {
                if (list.activeFocus && list.currentItem)
                    column.model.openArticle((list.currentItem as ArticleRow).articleId)
            }

            delegate: ArticleRow {
                width: ListView.view.width
                selectedId: column.model.selection.articleId
                onActivated: id => {
                    list.forceActiveFocus()
                    column.model.openArticle(id)
                }
            }

            EmptyState {
                anchors.fill: parent
                visible: list.count === 0
                headline: column.library.loadFailed ? "无法读取资料库"
                        : column.library.tab === "收件箱" ? "收件箱是空的"
                        : column.library.tab === "已读完" ? "还没有读完的文章" : "没有移除的文章"
                detail: column.library.loadFailed ? "请稍后重试，或在帮助菜单中导出诊断报告。"
                      : column.library.tab === "收件箱" ? "从浏览器导入文章后，它们会出现在这里。" : ""
            }
        }
    }
}
